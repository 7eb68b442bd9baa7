#include "DurableFiles.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

std::atomic<bool> g_folderSyncUnsupportedTold{false};

// Answers the errno of a failed flush, 0 when it succeeded.
int Sync(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

[[noreturn]] void Fail(const QString& path, int error)
{
    throw std::runtime_error("impossibile scrivere su disco " + path.toStdString() + ": " +
                             std::strerror(error));
}

} // namespace

void SyncFile(const QString& path)
{
    if (const int error = Sync(path, O_RDONLY))
        Fail(path, error);
}

void SyncFolder(const QString& path, const std::function<void(const QString&)>& firstUnsupported)
{
    const int error = Sync(path, O_RDONLY | O_DIRECTORY);
    if (error == EINVAL) {
        if (firstUnsupported && !g_folderSyncUnsupportedTold.exchange(true))
            firstUnsupported(path);
        return;
    }
    if (error)
        Fail(path, error);
}
