#include "ReceivingMarks.h"

#include "MailboxKey.h"

void ReceivingMarks::NoteReceiving(const ftpd::FtpUser* session, const QString& path, const QString& name)
{
    TakeReceiving(session);
    const QString key = MailboxKey(path);
    m_bySession.insert(session, key);
    const QMutexLocker locker(&m_marks->lock);
    Mark& mark = m_marks->byKey[key];
    ++mark.count;
    mark.name = name;
}

std::shared_ptr<void> ReceivingMarks::TakeReceiving(const ftpd::FtpUser* session)
{
    const QString key = m_bySession.take(session);
    if (key.isEmpty())
        return nullptr;
    return std::shared_ptr<void>(nullptr, [marks = m_marks, key](void*) {
        const QMutexLocker locker(&marks->lock);
        if (--marks->byKey[key].count <= 0)
            marks->byKey.remove(key);
    });
}

QString ReceivingMarks::ReceivingName(const QString& path) const
{
    const QMutexLocker locker(&m_marks->lock);
    return m_marks->byKey.value(MailboxKey(path)).name;
}
