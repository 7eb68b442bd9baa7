#include "PacketSources.h"

#include "flags/FlagsFile.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>

namespace {
qint64 Nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000 * 1000 * 1000 + time.tv_nsec;
}
} // namespace

std::optional<PacketSources> PacketSources::Of(const QString& outbox)
{
    const QDir folder(outbox);
    if (!folder.exists())
        return std::nullopt;
    PacketSources sources;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (!sources.flags && name.compare(FlagsFileName, Qt::CaseInsensitive) == 0) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            sources.flags = file.readAll();
            continue;
        }
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        sources.files.append(
            {name, qint64(st.st_size), quint64(st.st_ino), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)});
    }
    return sources;
}

bool PacketSources::SettledBefore(qint64 nowNs) const
{
    return std::all_of(files.cbegin(), files.cend(), [nowNs](const File& file) {
        return std::max(file.modifiedNs, file.changedNs) < nowNs - TimeSlackNs;
    });
}
