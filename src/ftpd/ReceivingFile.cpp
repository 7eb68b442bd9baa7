#include "ReceivingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace ftpd {

namespace {

// A fixed-length name, whatever the target's length, so it is always a valid file name.
const QString Prefix = QStringLiteral(".ftpd-receiving-");

QByteArray Local(const QString& path)
{
    return QFile::encodeName(path);
}

QString CandidateBeside(const QString& target)
{
    return QFileInfo(target).path() + u'/' + Prefix +
           QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
}

// Never over an existing file; a file system without that guarantee gets a plain rename (the
// random name of candidate is not in use then either).
bool MoveAside(const QString& target, const QString& candidate)
{
    if (::renameat2(AT_FDCWD, Local(target).constData(), AT_FDCWD, Local(candidate).constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    return errno == EINVAL && ::rename(Local(target).constData(), Local(candidate).constData()) == 0;
}

} // namespace

bool ReceivingFile::IsReceivingName(const QString& fileName)
{
    return fileName.startsWith(Prefix);
}

ReceivingFile::Status ReceivingFile::Open(const QString& target, bool append, qint64 offset, int* fd)
{
    m_target = target;
    m_path.clear();
    m_movedTarget = false;
    *fd = -1;
    const bool needsTarget = append || offset > 0;
    for (int attempt = 0; attempt < 8 && *fd < 0; ++attempt) {
        const QString candidate = CandidateBeside(target);
        if (needsTarget && MoveAside(target, candidate)) {
            m_path = candidate;
            m_movedTarget = true;
            *fd = ::open(Local(m_path).constData(),
                         O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : 0));
            if (*fd < 0) {
                Abandon();
                return Status::CannotCreate;
            }
        } else if (!needsTarget || errno == ENOENT) {
            *fd = ::open(Local(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                         0666);
            if (*fd >= 0)
                m_path = candidate;
            else if (errno != EEXIST)
                return Status::CannotCreate;
        } else if (errno != EEXIST) {
            return Status::CannotCreate;
        }
    }
    if (*fd < 0)
        return Status::CannotCreate;
    if (append || offset == 0)
        return Status::Ok;
    // Resuming past the end would fill the gap with zeros and still report success, so the
    // client would take a damaged upload for delivered.
    struct stat st
    {
    };
    Status status = Status::Ok;
    if (::fstat(*fd, &st) != 0 || offset > st.st_size)
        status = Status::BadRestart;
    else if (::ftruncate(*fd, offset) != 0 || ::lseek(*fd, offset, SEEK_SET) < 0)
        status = Status::CannotPosition;
    if (status != Status::Ok) {
        ::close(*fd);
        *fd = -1;
        Abandon();
    }
    return status;
}

QString ReceivingFile::HandOver()
{
    const QString path = std::exchange(m_path, QString());
    struct stat st
    {
    };
    if (path.isEmpty() || ::lstat(Local(path).constData(), &st) != 0)
        return {};
    if (::rename(Local(path).constData(), Local(m_target).constData()) != 0) {
        qWarning("ftpd: cannot give the received file its name %s", qPrintable(m_target));
        return path;
    }
    return m_target;
}

void ReceivingFile::Abandon()
{
    const QString path = std::exchange(m_path, QString());
    if (path.isEmpty())
        return;
    if (m_movedTarget)
        ::rename(Local(path).constData(), Local(m_target).constData());
    else
        ::unlink(Local(path).constData());
}

} // namespace ftpd
