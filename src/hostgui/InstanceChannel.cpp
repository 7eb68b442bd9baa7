#include "hostgui/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace InstanceChannel {

namespace {

const QByteArray kShow = "show\n";
const QByteArray kShown = "shown\n";
const QByteArray kNotShown = "not-shown\n";
const QByteArray kNoWindow = "no-window\n";
// A request is one short line; a peer that sends more, or nothing, is dropped.
constexpr qint64 MaxRequestBytes = 64;
constexpr int RequestTimeoutMs = 5000;
constexpr int ConnectRetryMs = 100;
constexpr int ConnectTimeoutMs = 1000;

} // namespace

QString SocketPath(const QString& lockFilePath)
{
    return QFileInfo(lockFilePath).path() + QStringLiteral("/velmaris.socket");
}

Answer AskToShow(const QString& socketPath, int timeoutMs)
{
    // The running host listens right after taking the lock: a moment's retry covers a start at the
    // same time. Its answer may wait until its start-up is through.
    QDeadlineTimer deadline(timeoutMs);
    const QDeadlineTimer connectDeadline(std::min(timeoutMs, ConnectTimeoutMs));
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(static_cast<int>(connectDeadline.remainingTime())))
            break;
        if (connectDeadline.hasExpired())
            return Answer::NoAnswer;
        QThread::msleep(ConnectRetryMs);
    }
    socket.write(kShow);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return Answer::NoAnswer;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return Answer::NoAnswer;
    }
    const QByteArray reply = socket.readLine(MaxRequestBytes);
    if (reply == kShown)
        return Answer::Shown;
    if (reply == kNotShown)
        return Answer::NotShown;
    return reply == kNoWindow ? Answer::NoWindow : Answer::NoAnswer;
}

Server::Server(std::function<Answer()> show, QObject* parent)
    : QObject(parent), m_show(std::move(show)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &Server::Serve);
}

bool Server::Listen(const QString& socketPath)
{
    QLocalServer::removeServer(socketPath);
    return m_server->listen(socketPath);
}

void Server::Serve()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(RequestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxRequestBytes)
                    socket->abort();
                return;
            }
            const QByteArray request = socket->readLine(MaxRequestBytes);
            if (request == kShow) {
                const Answer answer = m_show();
                socket->write(answer == Answer::Shown      ? kShown
                              : answer == Answer::NotShown ? kNotShown
                                                           : kNoWindow);
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace InstanceChannel
