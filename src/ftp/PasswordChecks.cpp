#include "PasswordChecks.h"

#include <QThread>

#include <algorithm>
#include <utility>

PasswordChecks::PasswordChecks(GuardLog log, QObject* parent) : QObject(parent), m_log(std::move(log))
{
    // Password checks are CPU bound and short.
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    m_pool.setObjectName(QStringLiteral("FtpPasswordPool"));
}

PasswordChecks::~PasswordChecks()
{
    m_pool.waitForDone();
}
