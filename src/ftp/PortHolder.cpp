#include "PortHolder.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <array>

namespace {

constexpr int ListenState = 0x0A; // TCP_LISTEN as the socket tables write it

struct ListeningSocket
{
    QByteArray inode;
    uint uid = 0;
};

// A line of /proc/net/tcp: "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode".
std::optional<ListeningSocket> FindListening(const QString& table, quint16 port)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    file.readLine(); // the column heads
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 10)
            continue;
        const QByteArray& local = fields[1];
        bool portOk = false;
        bool stateOk = false;
        const uint localPort = local.mid(local.lastIndexOf(':') + 1).toUInt(&portOk, 16);
        const int state = fields[3].toInt(&stateOk, 16);
        if (portOk && stateOk && localPort == port && state == ListenState)
            return ListeningSocket{fields[9], fields[7].toUInt()};
    }
    return std::nullopt;
}

QString UserName(uint uid)
{
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

// The link's own text: Qt would resolve "socket:[123]" as a path relative to the folder.
QByteArray LinkText(const QString& path)
{
    std::array<char, 64> target{};
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), target.size());
    return length > 0 ? QByteArray(target.data(), length) : QByteArray();
}

} // namespace

std::optional<PortHolder> PortHolder::Find(quint16 port, const QString& procRoot)
{
    std::optional<ListeningSocket> socket = FindListening(procRoot + QStringLiteral("/net/tcp"), port);
    if (!socket)
        socket = FindListening(procRoot + QStringLiteral("/net/tcp6"), port);
    if (!socket)
        return std::nullopt;

    PortHolder holder;
    holder.uid = socket->uid;
    holder.user = UserName(socket->uid);
    const QByteArray link = "socket:[" + socket->inode + ']';
    const QStringList processes = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        bool numeric = false;
        const qint64 pid = process.toLongLong(&numeric);
        if (!numeric)
            continue;
        // Unreadable for another user's process: the list is simply empty.
        const QDir fds(procRoot + u'/' + process + QStringLiteral("/fd"));
        const QStringList descriptors = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : descriptors) {
            if (LinkText(fds.filePath(fd)) == link) {
                QFile comm(procRoot + u'/' + process + QStringLiteral("/comm"));
                if (comm.open(QIODevice::ReadOnly))
                    holder.program = QString::fromLocal8Bit(comm.readAll().trimmed());
                holder.pid = pid;
                return holder;
            }
        }
    }
    return holder;
}
