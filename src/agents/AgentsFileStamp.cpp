#include "agents/AgentsFileStamp.h"

#include <QFile>

#include <sys/stat.h>

#include <ctime>

namespace {
// Wider than the modification-time step of the file systems offices keep databases on: whole
// seconds (two on some network shares) where times carry no fraction, a clock tick elsewhere.
constexpr qint64 CoarseSettleNs = 3'000'000'000;
constexpr qint64 FineSettleNs = 20'000'000;
} // namespace

AgentsFileStamp AgentsFileStamp::Of(const QString& path)
{
    AgentsFileStamp stamp;
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    stamp.coarse = st.st_mtim.tv_nsec == 0;
    stamp.recent = nowNs - stamp.modifiedNs < (stamp.coarse ? CoarseSettleNs : FineSettleNs);
    return stamp;
}

int AgentsFileStamp::SettleMs(const AgentsFileStamp& stamp)
{
    return int((stamp.coarse ? CoarseSettleNs : FineSettleNs) / 1'000'000) + 1;
}

bool AgentsFileStamp::Unchanged(const AgentsFileStamp& read, const AgentsFileStamp& now)
{
    return read.size >= 0 && !read.recent && read.inode == now.inode && read.size == now.size &&
           read.modifiedNs == now.modifiedNs;
}
