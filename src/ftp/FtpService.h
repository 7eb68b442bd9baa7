#pragma once

#include "AgentHistoryRecorder.h"
#include "BusyHolder.h"
#include "ConnectionsMonitor.h"
#include "FtpMenuMarks.h"
#include "HandlerParts.h"
#include "MailboxQueues.h"
#include "PacketCache.h"
#include "PasswordChecks.h"
#include "ReceivingMarks.h"
#include "SessionNotes.h"

#include "ftpd/FtpEventHandler.h"
#include "host/FtpServiceControl.h"

#include <QObject>

#include <memory>
#include <set>

class FtpServerControl;
class HostContext;
class LoginHandler;
class ResponseHandler;
class TransferHandler;
namespace ftpd {
class FtpServer;
}

// The host's FTP service: the server object FtpD with its four events, and its control from the
// menus, the timers, start-up and shutdown. It owns what its handlers share: the open
// connections and the history written from them, the per-session notes, the worker threads, the
// packet cache, the receiving marks and the busy holder. Lives on the UI thread; no exception
// thrown by the handlers reaches the engine or the event loop.
class FtpService final : public QObject, public FtpServiceControl, private ftpd::FtpEventHandler
{
    Q_OBJECT
public:
    explicit FtpService(HostContext& context, QObject* parent = nullptr);
    ~FtpService() override;

    // FtpServiceControl
    void CreateServer() override;
    void mnuStartFTP_Click() override;
    void mnuStopFTP_Click() override;

    void mnuPopStartFTP_Click();
    void mnuPopStopFTP_Click();

    // Valid after CreateServer().
    ftpd::FtpServer& FtpD();
    FtpServerControl& control();
    FtpMenuMarks marks() const;
    // The open connections and the agents' history.
    ConnectionsMonitor& connections();

    // The handlers, as the server calls them.
    void FtpD_LoginPassword(ftpd::FtpUser& user, const QString& login, const QString& password, int& action);
    void FtpD_TransferComplete(ftpd::FtpUser& user, bool successful);
    void FtpD_Disconnected(ftpd::FtpUser& user);
    void FtpD_Response(ftpd::FtpUser& user, QString& resLine);
    void FtpD_LoginLockedOut(ftpd::FtpUser& user, const QString& login);

signals:
    void marksChanged();
    // An accepted login: the window plays the alert sound (when Sound is on) and shows the balloon
    // text, without a log line.
    void agentConnected(const QString& balloonText);

private:
    void LoginPassword(ftpd::FtpUser& user, const QString& login, const QString& password,
                       int& action) override;
    void TransferComplete(ftpd::FtpUser& user, bool successful) override;
    void Disconnected(ftpd::FtpUser& user) override;
    void Response(ftpd::FtpUser& user, QString& resLine) override;
    QString LoginThrottleKey(const QString& login) const override;
    void LoginLockedOut(ftpd::FtpUser& user, const QString& login) override;
    void LoginAccepted(ftpd::FtpUser& user) override;
    void LoginRefused(ftpd::FtpUser& user, ftpd::LoginRefusal why) override;
    void TransferReplied(ftpd::FtpUser& user) override;
    void TlsRefused(ftpd::FtpUser& user, ftpd::TlsRefusal refusal, const QString& detail) override;
    void Connected(ftpd::FtpUser& user) override;
    void TransferStarted(ftpd::FtpUser& user) override;
    void TransferProgress(ftpd::FtpUser& user, qint64 bytes) override;
    void EncryptionChanged(ftpd::FtpUser& user) override;
    void PassivePortsExhausted(ftpd::FtpUser& user, int minPort, int maxPort) override;
    void ConnectionsRefused(const QString& address, int refused) override;

    template <typename Handler> void Guarded(Handler handler);
    // Valid once the members it names are made: the handlers are made after them.
    HandlerParts SharedParts();

    HostContext& m_context;
    GuardLog m_log;
    ConnectionsMonitor m_connections;
    AgentHistoryRecorder m_history;
    // Read by the worker jobs: they go after the threads below have been waited for.
    ReceivingMarks m_receiving;
    PacketCache m_packets;
    SessionNotes m_notes;
    BusyHolder m_busy;
    MailboxQueues m_queues;
    PasswordChecks m_passwords;
    std::unique_ptr<LoginHandler> m_login;
    std::unique_ptr<TransferHandler> m_transfers;
    std::unique_ptr<ResponseHandler> m_responses;
    std::unique_ptr<ftpd::FtpServer> m_server;
    std::unique_ptr<FtpServerControl> m_control;
    // Agents (codes, upper case) already alerted in this run about data connections that do not
    // resume the TLS session.
    std::set<QString> m_notResumedAlerted;
};
