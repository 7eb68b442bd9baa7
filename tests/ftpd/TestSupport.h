#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

// Runs a real client program while the server keeps working on this thread's event loop.
struct ClientRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

inline ClientRun RunClient(const QString& program, const QStringList& arguments, int timeoutMs = 90'000)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    ClientRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// lftp logged in as alice on 127.0.0.1:port, running `script` (its -e commands).
inline ClientRun RunLftp(quint16 port, const QString& script)
{
    return RunClient(QStringLiteral("lftp"),
                     {QStringLiteral("-u"), QStringLiteral("alice,secret"), QStringLiteral("-p"),
                      QString::number(port), QStringLiteral("-e"), script, QStringLiteral("127.0.0.1")});
}

// A bare control connection for cases no client program makes easy.
class RawControl
{
public:
    bool Connect(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return m_socket.waitForConnected(5000);
    }
    void Send(const QByteArray& line) { m_socket.write(line + "\r\n"); }
    // The next complete reply (last line "ddd text"), or empty on time-out / close.
    QString Reply(int timeoutMs = 10'000)
    {
        QString text;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (m_socket.canReadLine()) {
                const QString line = QString::fromUtf8(m_socket.readLine());
                text += line;
                if (line.size() >= 4 && line[3] == u' ')
                    return text;
            }
            if (m_socket.state() != QAbstractSocket::ConnectedState && !m_socket.canReadLine())
                return text;
            // Wait on the event loop: the server under test runs on this same thread.
            QEventLoop loop;
            QObject::connect(&m_socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&m_socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return text;
    }
    QTcpSocket& Socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};
