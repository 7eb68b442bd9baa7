#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

namespace ftpd {
class FtpUser;
}

// The files sessions are receiving, from their "150" until their upload has been handled, so
// another login of the same agent, which empties temp, leaves them alone.
class ReceivingMarks final
{
public:
    // UI thread only. A session receives one file at a time; a mark ends when the token
    // TakeReceiving gives is released (on any thread, also after this object is gone).
    // name: the file's name as the device gave it (the file itself has one of its own meanwhile).
    void NoteReceiving(const ftpd::FtpUser* session, const QString& path, const QString& name);
    std::shared_ptr<void> TakeReceiving(const ftpd::FtpUser* session);
    // The name of the file a session is receiving at path, empty when none is; any thread.
    QString ReceivingName(const QString& path) const;

private:
    struct Mark
    {
        int count = 0;
        QString name;
    };
    // Shared with the tokens TakeReceiving hands out: a completion dropped at shutdown releases
    // its token after this object is gone.
    struct Marks
    {
        QMutex lock;
        QHash<QString, Mark> byKey; // by file key
    };
    const std::shared_ptr<Marks> m_marks = std::make_shared<Marks>();
    QHash<const ftpd::FtpUser*, QString> m_bySession; // the key of the file each session receives
};
