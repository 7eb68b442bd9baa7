#include "ConnectionsMonitor.h"

#include "AgentLogin.h"
#include "TransferName.h"

#include "ftpd/FtpUser.h"
#include "host/HostContext.h"

#include <algorithm>

namespace {

using Outcome = AgentHistory::Outcome;

Outcome Worse(Outcome a, Outcome b)
{
    return std::max(a, b);
}

bool IsLockFile(const QString& filePath)
{
    return filePath.compare(u"/LOCK.LCK", Qt::CaseInsensitive) == 0;
}

// The name a transfer is shown by: the packet's name in /Temp/, otherwise the last part of its path.
QString ShownName(const QString& filePath)
{
    const QString name = TransferName(filePath);
    return name.isEmpty() ? filePath.section(u'/', -1) : name;
}

} // namespace

ConnectionsMonitor::ConnectionsMonitor(HostContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_clock([] { return QDateTime::currentDateTime(); })
{
}

ConnectionsMonitor::~ConnectionsMonitor() = default;

QList<ConnectionsMonitor::Connection> ConnectionsMonitor::Connections() const
{
    QList<Connection> list;
    list.reserve(m_sessions.size());
    for (const Session& session : m_sessions) {
        Connection shown = session.shown;
        // The login handler points the session at the mailbox once the password is right; from
        // then until the login is answered the packets are being built.
        if (shown.activity == Activity::Login && session.user && !session.user->HomeDir().isEmpty())
            shown.activity = Activity::PreparingPackets;
        list.append(shown);
    }
    return list;
}

QString ConnectionsMonitor::ActivityText(const Connection& connection)
{
    switch (connection.activity) {
    case Activity::Login:
        return QStringLiteral("Login");
    case Activity::PreparingPackets:
        return QStringLiteral("Preparazione pacchetti");
    case Activity::Sending:
        return QStringLiteral("Invio ") + connection.fileName;
    case Activity::Receiving:
        return QStringLiteral("Ricezione ") + connection.fileName;
    case Activity::WaitingProgram:
        return QStringLiteral("Attesa programma");
    case Activity::Idle:
        break;
    }
    return QStringLiteral("Inattivo");
}

bool ConnectionsMonitor::DisconnectByOperator(quint64 id)
{
    const auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                                 [id](const Session& session) { return session.shown.id == id; });
    if (it == m_sessions.end() || !it->user)
        return false;
    // A device that has not logged in yet is known only by its address.
    const QString who = it->shown.code.isEmpty() ? it->shown.address : it->shown.code;
    m_context.LogLine(QStringLiteral("Disconnesso ") + who + QStringLiteral(" dall'operatore"));
    // The engine calls back (TransferComplete, Disconnected) before this returns or soon after:
    // nothing of the session is used past this line.
    QPointer<ftpd::FtpUser> user = it->user;
    user->Disconnect();
    return true;
}

ConnectionsMonitor::Session* ConnectionsMonitor::Find(const ftpd::FtpUser& user)
{
    for (Session& session : m_sessions) {
        if (session.user == &user)
            return &session;
    }
    return nullptr;
}

QDateTime ConnectionsMonitor::Now() const
{
    return m_clock();
}

void ConnectionsMonitor::Connected(ftpd::FtpUser& user)
{
    Session session;
    session.user = &user;
    session.shown.id = m_nextId++;
    session.shown.address = user.RemoteIP();
    session.shown.since = user.ConnectedSince();
    m_sessions.append(session);
    emit countChanged(Count());
}

void ConnectionsMonitor::LoginTried(ftpd::FtpUser& user, const QString& login)
{
    if (Session* session = Find(user)) {
        session->shown.code = AgentLogin::Parse(login).code;
        session->shown.activity = Activity::Login;
    }
}

void ConnectionsMonitor::LoginAccepted(ftpd::FtpUser& user)
{
    Session* session = Find(user);
    if (!session || session->loggedIn)
        return;
    session->loggedIn = true;
    session->shown.activity = Activity::Idle;
    emit sessionLoggedIn(session->shown.code, Now());
}

void ConnectionsMonitor::LoginRefused(ftpd::FtpUser& user)
{
    Session* session = Find(user);
    if (!session || session->loggedIn)
        return;
    session->loginRefused = true;
    session->shown.activity = Activity::Login;
}

void ConnectionsMonitor::TransferReplied(ftpd::FtpUser& user)
{
    // Sent once the host has done with the transfer.
    Session* session = Find(user);
    if (session && session->loggedIn)
        session->shown.activity = Activity::Idle;
}

void ConnectionsMonitor::TransferStarted(ftpd::FtpUser& user)
{
    Session* session = Find(user);
    if (!session)
        return;
    Connection& shown = session->shown;
    shown.activity = user.TransferIsUpload() ? Activity::Receiving : Activity::Sending;
    shown.fileName = ShownName(user.FilePath());
    shown.size = user.TransferIsUpload() ? -1 : user.TransferSize();
    shown.bytes = 0;
    shown.rate = 0;
    session->sampledBytes = 0;
    session->sampled.start();
}

void ConnectionsMonitor::TransferProgress(ftpd::FtpUser& user, qint64 bytes)
{
    Session* session = Find(user);
    if (!session)
        return;
    const qint64 elapsedMs = session->sampled.restart();
    if (elapsedMs > 0) {
        const double now = double(bytes - session->sampledBytes) * 1000.0 / double(elapsedMs);
        // Smoothed, so the figure does not jump with every sample.
        session->shown.rate = session->shown.rate > 0 ? 0.5 * session->shown.rate + 0.5 * now : now;
    }
    session->sampledBytes = bytes;
    session->shown.bytes = bytes;
}

void ConnectionsMonitor::TransferComplete(ftpd::FtpUser& user, bool successful)
{
    Session* session = Find(user);
    if (!session)
        return;
    Connection& shown = session->shown;
    shown.bytes = user.TransferredBytes();
    shown.rate = 0;
    const QString filePath = user.FilePath();
    if (IsLockFile(filePath)) {
        // With RunFile on the office program runs now, and the device's answer waits for it.
        if (m_context.state().RunFile != 0)
            shown.activity = Activity::WaitingProgram;
        return;
    }
    if (!successful) {
        session->outcome = Worse(session->outcome, Outcome::Interrotto);
        return;
    }
    session->dataMoved = true;
    const AgentHistory::Packet packet{Now(), shown.fileName,
                                      user.TransferIsUpload() ? shown.bytes : shown.size};
    emit packetMoved(shown.code, packet, user.TransferIsUpload());
}

void ConnectionsMonitor::EncryptionChanged(ftpd::FtpUser& user)
{
    if (Session* session = Find(user)) {
        session->shown.encrypted = user.Encrypted();
        session->shown.dataProtected = user.DataProtected();
    }
}

void ConnectionsMonitor::Disconnected(ftpd::FtpUser& user)
{
    const auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                                 [&user](const Session& session) { return session.user == &user; });
    if (it == m_sessions.end())
        return;
    const Session session = *it;
    m_sessions.erase(it);
    // A session that got in but moved nothing is no synchronisation, nor is a refused login: both
    // are outcomes of their own, so neither passes for "OK".
    if (session.loggedIn) {
        const bool nothing = session.outcome == Outcome::OK && !session.dataMoved;
        emit sessionEnded(session.shown.code, nothing ? Outcome::NessunDato : session.outcome, Now());
    } else if (session.loginRefused) {
        emit sessionEnded(session.shown.code, Outcome::PasswordErrata, Now());
    }
    emit countChanged(Count());
}

void ConnectionsMonitor::NoteOutcome(const QString& code, AgentHistory::Outcome outcome)
{
    bool open = false;
    for (Session& session : m_sessions) {
        if (session.loggedIn && session.shown.code.compare(code, Qt::CaseInsensitive) == 0) {
            session.outcome = Worse(session.outcome, outcome);
            open = true;
        }
    }
    if (!open)
        emit outcomeAfterEnd(code, outcome, Now());
}
