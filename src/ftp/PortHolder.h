#pragma once

#include <QString>

#include <optional>

// Which program listens on a TCP port of this machine, from the kernel's socket tables
// (/proc/net/tcp, /proc/net/tcp6) and the processes' open descriptors (/proc/<pid>/fd). A process
// of another user keeps its descriptors to itself: then only the socket's owner is known.
struct PortHolder
{
    QString program; // the process's name, empty when the process could not be found
    qint64 pid = 0;
    uint uid = 0; // the socket's owner
    QString user; // that owner's login name, empty when unknown

    // `procRoot`: where the process file system is mounted (tests give a folder of their own).
    static std::optional<PortHolder> Find(quint16 port, const QString& procRoot = QStringLiteral("/proc"));
};
