#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What an outbox holds, precisely enough to tell whether a packet built from it is still the
// packet a build would give now: name, size, inode, modification and change times (to the
// nanosecond) of every file, and the very content of the flags file, which each login writes
// anew with the same text.
struct PacketSources
{
    struct File
    {
        QString name;
        qint64 size = 0;
        quint64 inode = 0;
        qint64 modifiedNs = 0;
        // Changes on every write, rename and time change alike, and cannot be set back: a file
        // rewritten by a tool that keeps its old modification time still shows here.
        qint64 changedNs = 0;

        friend bool operator==(const File&, const File&) = default;
    };

    QList<File> files; // every file of the outbox but the flags file, by name
    std::optional<QByteArray> flags;

    friend bool operator==(const PacketSources&, const PacketSources&) = default;

    // Nothing when the folder or one of its files cannot be read.
    static std::optional<PacketSources> Of(const QString& outbox);

    // File systems keep times as coarsely as two seconds (and the kernel's clock moves in ticks):
    // a file changed this close before a build could change again after it and keep the same
    // times, so such a build is not trusted to stand for the outbox.
    static constexpr qint64 TimeSlackNs = qint64(2) * 1000 * 1000 * 1000;
    bool SettledBefore(qint64 nowNs) const;
};
