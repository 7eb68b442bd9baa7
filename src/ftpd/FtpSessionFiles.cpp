// File and folder commands of FtpSession: every path goes through PathJail.
#include "FtpSession.h"

#include "DirectoryListing.h"
#include "FtpUser.h"
#include "ReplyCode.h"
#include "ServerCore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ftpd {

namespace {

QString Quoted(const QString& path)
{
    QString doubled = path;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString StripListOptions(const QString& argument)
{
    QString rest = argument.trimmed();
    while (rest.startsWith(u'-')) {
        const qsizetype space = rest.indexOf(u' ');
        rest = space < 0 ? QString() : rest.mid(space + 1).trimmed();
    }
    return rest;
}

// The host recognises a binary transfer by this text and rewrites it to carry the size.
QString OpeningText(bool binary, const QString& name)
{
    return QStringLiteral("Opening %1 mode data connection for %2")
        .arg(binary ? QStringLiteral("BINARY") : QStringLiteral("ASCII"), name);
}

QByteArray Local(const QString& path)
{
    return QFile::encodeName(path);
}

QString FileName(const QString& virtualPath)
{
    return virtualPath.mid(virtualPath.lastIndexOf(u'/') + 1);
}

} // namespace

bool FtpSession::ResolveOrRefuse(const QString& argument, PathJail::Result* result, bool reportWithFilePath)
{
    *result = PathJail::Resolve(m_user->m_homeDir, m_cwd, argument, m_core.Settings().hiddenNames);
    if (reportWithFilePath && !result->virtualPath.isEmpty())
        m_user->m_filePath = result->virtualPath;
    switch (result->status) {
    case PathJail::Status::Ok:
        return true;
    case PathJail::Status::Invalid:
        Reply(Code(ReplyCode::NameNotAllowed), QStringLiteral("File name not allowed."));
        return false;
    case PathJail::Status::NoHome:
    case PathJail::Status::Outside:
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("Permission denied."));
        return false;
    }
    return false;
}

void FtpSession::CmdPwd(const QString&)
{
    Reply(Code(ReplyCode::PathCreated), Quoted(m_cwd) + QStringLiteral(" is the current directory"));
}

void FtpSession::CmdCwd(const QString& a)
{
    PathJail::Result path;
    if (!ResolveOrRefuse(a, &path))
        return;
    if (!path.exists || !QFileInfo(path.localPath).isDir()) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("Failed to change directory."));
        return;
    }
    m_cwd = path.virtualPath;
    Reply(Code(ReplyCode::FileActionOk), QStringLiteral("Directory successfully changed."));
}

void FtpSession::CmdCdup(const QString&)
{
    CmdCwd(QStringLiteral(".."));
}

void FtpSession::CmdSize(const QString& a)
{
    PathJail::Result path;
    if (!ResolveOrRefuse(a, &path))
        return;
    const QFileInfo info(path.localPath);
    if (!path.exists || !info.isFile()) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("Could not get file size."));
        return;
    }
    Reply(Code(ReplyCode::FileStatus), QString::number(info.size()));
}

void FtpSession::CmdMdtm(const QString& a)
{
    PathJail::Result path;
    if (!ResolveOrRefuse(a, &path))
        return;
    const QFileInfo info(path.localPath);
    if (!path.exists || !info.isFile()) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("Could not get file modification time."));
        return;
    }
    Reply(Code(ReplyCode::FileStatus), DirectoryListing::TimeVal(info.lastModified()));
}

void FtpSession::ListCommon(const QString& argument, DirectoryListing::Format kind)
{
    PathJail::Result path;
    if (!ResolveOrRefuse(StripListOptions(argument), &path))
        return;
    if (!path.exists) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("Failed to open directory."));
        return;
    }
    // RFC 3659: MLSD lists folders only; for anything else it answers 501.
    if (kind == DirectoryListing::Format::Facts && !QFileInfo(path.localPath).isDir()) {
        Reply(Code(ReplyCode::ArgumentSyntaxError), QStringLiteral("Not a directory."));
        return;
    }
    TransferJob job;
    job.kind = TransferJob::Kind::SendBuffer;
    job.buffer = DirectoryListing::List(path.localPath, path.home, kind, QDateTime::currentDateTime(),
                                        m_core.Settings().hiddenNames);
    StartTransfer(std::move(job), false, QStringLiteral("Here comes the directory listing."));
}

void FtpSession::CmdList(const QString& a)
{
    ListCommon(a, DirectoryListing::Format::Long);
}

void FtpSession::CmdNlst(const QString& a)
{
    ListCommon(a, DirectoryListing::Format::NamesOnly);
}

void FtpSession::CmdMlsd(const QString& a)
{
    ListCommon(a, DirectoryListing::Format::Facts);
}

void FtpSession::CmdMlst(const QString& a)
{
    PathJail::Result path;
    if (!ResolveOrRefuse(a, &path))
        return;
    if (!path.exists) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("No such file or directory."));
        return;
    }
    const QFileInfo info(path.localPath);
    const QString facts = DirectoryListing::FactsLine(
        info, path.virtualPath, info.isDir() ? QStringLiteral("dir") : QStringLiteral("file"));
    ReplyLines(Code(ReplyCode::FileActionOk), {QStringLiteral("Listing ") + path.virtualPath, u' ' + facts},
               QStringLiteral("End."));
}

void FtpSession::CmdRetr(const QString& a)
{
    m_user->m_lastCommand = FtpUser::CommandDownload;
    m_user->m_transferFileSize = -1;
    PathJail::Result path;
    const qint64 offset = m_restOffset;
    m_restOffset = 0;
    m_user->m_transferOffset = offset;
    if (!ResolveOrRefuse(a, &path, true))
        return;
    // The host's lock handling relies on 450 for a download it cannot open.
    const int fd =
        path.exists ? ::open(Local(path.localPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        Reply(Code(ReplyCode::FileUnavailableBusy),
              QStringLiteral("Requested file action not taken. File unavailable."));
        return;
    }
    if (offset > st.st_size || ::lseek(fd, offset, SEEK_SET) < 0) {
        ::close(fd);
        Reply(Code(ReplyCode::InvalidRestartPoint), QStringLiteral("Invalid REST parameter."));
        return;
    }
    m_user->m_transferFileSize = qint64(st.st_size);
    TransferJob job;
    job.kind = TransferJob::Kind::SendFile;
    job.fileFd = fd;
    const QString announce = OpeningText(m_options.binary, FileName(path.virtualPath)) +
                             QStringLiteral(" (%1 bytes).").arg(qint64(st.st_size));
    StartTransfer(std::move(job), true, announce, qint64(st.st_size) - offset);
}

void FtpSession::Store(const QString& argument, bool append, bool unique)
{
    m_user->m_lastCommand = FtpUser::CommandUpload;
    m_user->m_receivedFile.clear();
    m_user->m_transferFileSize = -1;
    const qint64 offset = m_restOffset;
    m_restOffset = 0;
    // A unique name is always a new file, written from its start.
    m_user->m_transferOffset = unique ? 0 : offset;
    PathJail::Result path;
    const QString requested = argument.trimmed().isEmpty() ? QStringLiteral("ftp.upload") : argument;
    if (!ResolveOrRefuse(requested, &path, true))
        return;
    if (path.exists && QFileInfo(path.localPath).isDir()) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("Could not create file."));
        return;
    }
    // A hidden name cannot be made: answered as a file that cannot be created.
    if (path.hidden) {
        Reply(Code(ReplyCode::NameNotAllowed), QStringLiteral("Could not create file."));
        return;
    }
    int fd = -1;
    QString virtualPath = path.virtualPath;
    if (unique) {
        // Never overwrite: the first free name of name, name.1, name.2, ... is the file's own.
        for (int i = 0; i < 1000 && fd < 0; ++i) {
            const QString suffix = i == 0 ? QString() : u'.' + QString::number(i);
            fd = ::open(Local(path.localPath + suffix).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd >= 0) {
                virtualPath = path.virtualPath + suffix;
                m_user->m_receivedFile = path.localPath + suffix;
            } else if (errno != EEXIST) {
                break;
            }
        }
        m_user->m_filePath = virtualPath;
    } else {
        switch (m_receiving.Open(path.localPath, append, offset, &fd)) {
        case ReceivingFile::Status::Ok:
            m_user->m_receivedFile = m_receiving.Path();
            break;
        case ReceivingFile::Status::CannotCreate:
            break;
        case ReceivingFile::Status::BadRestart:
            Reply(Code(ReplyCode::InvalidRestartPoint), QStringLiteral("Invalid REST parameter."));
            return;
        case ReceivingFile::Status::CannotPosition:
            Reply(Code(ReplyCode::LocalError), QStringLiteral("Could not set the restart position."));
            return;
        }
    }
    if (fd < 0) {
        Reply(Code(ReplyCode::NameNotAllowed), QStringLiteral("Could not create file."));
        return;
    }
    struct stat st
    {
    };
    m_user->m_transferFileSize = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
    TransferJob job;
    job.kind = TransferJob::Kind::Receive;
    job.fileFd = fd;
    const QString announce = unique ? QStringLiteral("FILE: %1").arg(FileName(virtualPath))
                                    : OpeningText(m_options.binary, FileName(virtualPath)) + u'.';
    StartTransfer(std::move(job), true, announce);
    if (!m_transfer.Active())
        m_receiving.Abandon();
}

void FtpSession::CmdStor(const QString& a)
{
    Store(a, false, false);
}

void FtpSession::CmdAppe(const QString& a)
{
    Store(a, true, false);
}

void FtpSession::CmdStou(const QString& a)
{
    Store(a, false, true);
}

void FtpSession::CmdDele(const QString& a)
{
    PathJail::Result path;
    if (!ResolveOrRefuse(a, &path))
        return;
    // A symbolic link is removed itself, never the file it points to.
    const QFileInfo entry(path.entryPath);
    if (!path.exists || (entry.isDir() && !entry.isSymLink()) ||
        ::unlink(Local(path.entryPath).constData()) != 0) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("Delete operation failed."));
        return;
    }
    Reply(Code(ReplyCode::FileActionOk), QStringLiteral("Delete operation successful."));
}

void FtpSession::CmdMkd(const QString& a)
{
    PathJail::Result path;
    if (!ResolveOrRefuse(a, &path))
        return;
    if (path.exists || path.hidden || ::mkdir(Local(path.localPath).constData(), 0777) != 0) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("Create directory operation failed."));
        return;
    }
    Reply(Code(ReplyCode::PathCreated), Quoted(path.virtualPath) + QStringLiteral(" created"));
}

void FtpSession::CmdRmd(const QString& a)
{
    PathJail::Result path;
    if (!ResolveOrRefuse(a, &path))
        return;
    // The home folder itself is never removed.
    if (!path.exists || path.virtualPath == u"/" || path.entryPath == path.home ||
        ::rmdir(Local(path.entryPath).constData()) != 0) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("Remove directory operation failed."));
        return;
    }
    Reply(Code(ReplyCode::FileActionOk), QStringLiteral("Remove directory operation successful."));
}

void FtpSession::CmdRnfr(const QString& a)
{
    PathJail::Result path;
    if (!ResolveOrRefuse(a, &path))
        return;
    if (!path.exists || path.entryPath == path.home) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("RNFR command failed."));
        return;
    }
    m_renameFrom = path.entryPath;
    Reply(Code(ReplyCode::PendingFurtherInfo), QStringLiteral("Ready for RNTO."));
}

void FtpSession::CmdRnto(const QString& a)
{
    const QString from = m_renameFrom;
    m_renameFrom.clear();
    if (from.isEmpty()) {
        Reply(Code(ReplyCode::BadSequence), QStringLiteral("RNFR required first."));
        return;
    }
    PathJail::Result path;
    if (!ResolveOrRefuse(a, &path))
        return;
    QString to = path.entryPath;
    // The new name found the entry itself without regard to letter case: the client asks for
    // another spelling of the same name, so give it the name as the client wrote it.
    if (path.exists && to == from)
        to = QFileInfo(to).path() + u'/' + FileName(path.virtualPath);
    if (path.hidden || to == path.home || ::rename(Local(from).constData(), Local(to).constData()) != 0) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("Rename failed."));
        return;
    }
    Reply(Code(ReplyCode::FileActionOk), QStringLiteral("Rename successful."));
}

void FtpSession::CmdStat(const QString& a)
{
    if (m_transfer.Active()) {
        Reply(Code(ReplyCode::FileStatus), QStringLiteral("Status: ") +
                                               QString::number(m_transfer.Worker().BytesSoFar()) +
                                               QStringLiteral(" bytes transferred."));
        return;
    }
    if (a.trimmed().isEmpty()) {
        ReplyLines(Code(ReplyCode::SystemStatus),
                   {QStringLiteral("FTP server status:"), QStringLiteral(" Connected to ") + m_peerText,
                    QStringLiteral(" Logged in as ") + m_user->m_loginName,
                    QStringLiteral(" TYPE: ") +
                        (m_options.binary ? QStringLiteral("BINARY") : QStringLiteral("ASCII"))},
                   QStringLiteral("End of status"));
        return;
    }
    PathJail::Result path;
    if (!ResolveOrRefuse(StripListOptions(a), &path))
        return;
    if (!path.exists) {
        Reply(Code(ReplyCode::FileUnavailable), QStringLiteral("No such file or directory."));
        return;
    }
    const QByteArray listing =
        DirectoryListing::List(path.localPath, path.home, DirectoryListing::Format::Long,
                               QDateTime::currentDateTime(), m_core.Settings().hiddenNames);
    QStringList lines{QStringLiteral("Status follows:")};
    for (const QString& line : QString::fromUtf8(listing).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines.append(u' ' + line);
    ReplyLines(Code(ReplyCode::FileStatus), lines, QStringLiteral("End of status"));
}

} // namespace ftpd
