#include "agents/AgentsFileWorker.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>

AgentsFileWorker::AgentsFileWorker(QObject* parent) : QObject(parent)
{
    static QAtomicInteger<quint64> counter;
    m_connectionName = QStringLiteral("velmaris-agents-file-%1").arg(counter.fetchAndAddRelaxed(1));
    m_thread.setObjectName(QStringLiteral("Users.mdb"));
    m_onThread.moveToThread(&m_thread);
    m_thread.start();
}

AgentsFileWorker::~AgentsFileWorker()
{
    QMetaObject::invokeMethod(
        &m_onThread, [this] { CloseConnection(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void AgentsFileWorker::SetFile(const QString& path)
{
    QMetaObject::invokeMethod(
        &m_onThread,
        [this, path] {
            if (path == m_path)
                return;
            CloseConnection();
            m_path = path;
        },
        Qt::QueuedConnection);
}

void AgentsFileWorker::Wait()
{
    QMetaObject::invokeMethod(
        &m_onThread, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

QSqlDatabase AgentsFileWorker::Connection()
{
    // Opening a missing file would make an empty one in its place.
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return {};
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!db.isOpen()) {
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    return db;
}

void AgentsFileWorker::CloseConnection()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}
