#include "DurableFiles.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

void Sync(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        throw std::runtime_error("impossibile scrivere su disco " + path.toStdString() + ": " +
                                 std::strerror(error));
}

} // namespace

void SyncFile(const QString& path)
{
    Sync(path, O_RDONLY);
}

void SyncFolder(const QString& path)
{
    Sync(path, O_RDONLY | O_DIRECTORY);
}
