#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// How a second start reaches the running host: a local socket beside the instance lock, in the
// user's runtime folder, which only this user can open. The second start asks for the window and
// ends; the running host brings its window to the front, out of the tray when it is hidden there.
namespace InstanceChannel {

// The socket beside the lock file `lockFilePath`.
QString SocketPath(const QString& lockFilePath);

enum class Answer
{
    Shown,    // the running host's window is on the screen and in front
    NotShown, // the running host has a window but it did not come up
    NoWindow, // the running host has no window to show (--headless)
    NoAnswer  // nothing answered in time
};

// The second start's side: asks the host listening at `socketPath` to show its window.
Answer AskToShow(const QString& socketPath, int timeoutMs = 5000);

// The running host's side. `show` brings the window to the front and says how that went (Shown,
// NotShown or NoWindow).
class Server final : public QObject
{
    Q_OBJECT
public:
    explicit Server(std::function<Answer()> show, QObject* parent = nullptr);

    // Call while holding the instance lock: a socket left by a host that died is replaced.
    bool Listen(const QString& socketPath);

private:
    void Serve();

    std::function<Answer()> m_show;
    QLocalServer* m_server;
};

} // namespace InstanceChannel
