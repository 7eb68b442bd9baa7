#include "host/StandardErrorLog.h"

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// systemd names the stream it connected as "<device>:<inode>" in JOURNAL_STREAM; a variable
// inherited by a program whose standard error goes elsewhere does not match.
bool StandardErrorIsJournal()
{
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    struct stat status
    {
    };
    if (colon <= 0 || ::fstat(STDERR_FILENO, &status) != 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    return deviceOk && inodeOk && device == status.st_dev && inode == status.st_ino;
}

} // namespace

StandardErrorLog::StandardErrorLog() : m_journal(StandardErrorIsJournal()) {}

void StandardErrorLog::Write(const QString& timeStamp, const QString& message) const
{
    const QByteArray line =
        (m_journal ? message : timeStamp + QStringLiteral(": ") + message).toUtf8() + '\n';
    // One write per line, flushed at once: a terminal and the journal see each line as it is logged.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}
