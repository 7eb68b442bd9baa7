#pragma once

#include "agents/AgentHistory.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class HostContext;
namespace ftpd {
class FtpUser;
}

// The open FTP connections as the operator sees them, kept from the engine's events: who, from
// where, since when, what each is doing and how far its transfer has gone. What each session
// does for the agent's history (AgentHistory) it tells by signals: the login, the packets sent
// and received and, when a session ends, its outcome. Lives on the UI thread; the FTP service
// hands it every event.
class ConnectionsMonitor final : public QObject
{
    Q_OBJECT
public:
    enum class Activity
    {
        Login,
        PreparingPackets,
        Sending,
        Receiving,
        WaitingProgram,
        Idle
    };

    struct Connection
    {
        quint64 id = 0; // stable for the connection's life
        QString code;   // the agent code, empty before a login was tried
        QString address;
        QDateTime since;
        Activity activity = Activity::Login;
        QString fileName; // of the transfer running or last run
        qint64 size = -1; // bytes a download is to send; -1 for an upload
        qint64 bytes = 0; // bytes moved by the running transfer
        double rate = 0;  // bytes per second, smoothed
        bool encrypted = false;
        bool dataProtected = false;

        friend bool operator==(const Connection&, const Connection&) = default;
    };

    explicit ConnectionsMonitor(HostContext& context, QObject* parent = nullptr);
    ~ConnectionsMonitor() override;

    // The connections in the order they were made, each as it stands now.
    QList<Connection> Connections() const;
    int Count() const { return int(m_sessions.size()); }
    // "Login", "Preparazione pacchetti", "Invio <file>", "Ricezione <file>", "Attesa programma",
    // "Inattivo".
    static QString ActivityText(const Connection& connection);

    // Ends the connection for the operator, logged "Disconnesso <code> dall'operatore" (the
    // address for a device not logged in); a
    // transfer it had running counts as interrupted. False when it is gone already.
    bool DisconnectByOperator(quint64 id);

    // The engine's events, as the FTP service receives them.
    void Connected(ftpd::FtpUser& user);
    void LoginTried(ftpd::FtpUser& user, const QString& login);
    void LoginAccepted(ftpd::FtpUser& user);
    void LoginRefused(ftpd::FtpUser& user);
    void TransferReplied(ftpd::FtpUser& user);
    void TransferStarted(ftpd::FtpUser& user);
    void TransferProgress(ftpd::FtpUser& user, qint64 bytes);
    void TransferComplete(ftpd::FtpUser& user, bool successful);
    void EncryptionChanged(ftpd::FtpUser& user);
    void Disconnected(ftpd::FtpUser& user);

    // What the handlers found while working for an agent's session ("Recupero", "Errore"):
    // it weighs on the outcome of the agent's open session, or, when the session has ended
    // already, on the outcome it left.
    void NoteOutcome(const QString& code, AgentHistory::Outcome outcome);

    // Seam for tests.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    // A connection came or went.
    void countChanged(int count);
    // For the agent's history: a login accepted, a packet a device downloaded (received false)
    // or uploaded, the outcome of a session that ended (also a device refused), and what work
    // that outlived its session found.
    void sessionLoggedIn(const QString& code, const QDateTime& when);
    void packetMoved(const QString& code, const AgentHistory::Packet& packet, bool received);
    void sessionEnded(const QString& code, AgentHistory::Outcome outcome, const QDateTime& when);
    void outcomeAfterEnd(const QString& code, AgentHistory::Outcome outcome, const QDateTime& when);

private:
    struct Session
    {
        Connection shown;
        QPointer<ftpd::FtpUser> user;
        bool loggedIn = false;
        bool loginRefused = false;
        bool dataMoved = false; // a packet went either way and the transfer was confirmed
        AgentHistory::Outcome outcome = AgentHistory::Outcome::OK;
        qint64 sampledBytes = 0;
        QElapsedTimer sampled;
    };

    Session* Find(const ftpd::FtpUser& user);
    QDateTime Now() const;

    HostContext& m_context;
    QList<Session> m_sessions;
    quint64 m_nextId = 1;
    std::function<QDateTime()> m_clock;
};
