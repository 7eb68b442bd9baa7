#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace ftpd {

class Deferral;
class FtpSession;

// The host's view of one connection. Lives on the server's thread; owned by its session.
class FtpUser final : public QObject
{
    Q_OBJECT
public:
    // Values of LastCommand() the host relies on.
    static constexpr int CommandDownload = 18;
    static constexpr int CommandUpload = 19;

    explicit FtpUser(FtpSession& session);

    QString RemoteIP() const;
    QString LoginName() const;
    int LastCommand() const;
    QString HomeDir() const;
    void SetHomeDir(const QString& homeDir);
    // Absolute virtual path ("/" separators) of the file concerned, as the client named it.
    QString FilePath() const;
    // The local file the current upload is written into. It has a name of its own (two uploads
    // of one name at once never share a file) until TransferComplete, and any answer that
    // handler deferred, is done; then it takes the name FilePath() gives, unless the handler
    // moved or removed it. A connection that ends while its handler holds the answer leaves the
    // file to the handler.
    QString ReceivedFile() const;
    QString PassiveIP() const;
    void SetPassiveIP(const QString& address);
    // The control connection runs inside TLS (AUTH TLS done).
    bool Encrypted() const;
    // Data connections are protected (PROT P).
    bool DataProtected() const;
    // Makes the session's next answer (PASS reply, or a transfer's final reply) wait for
    // Deferral::Resume(). Call it inside LoginPassword or TransferComplete, or inside Response
    // to hold the reply being sent, and any after it, when no transfer is running.
    std::shared_ptr<Deferral> Defer();

private:
    friend class FtpSession;
    FtpSession& m_session;
    QString m_remoteIP;
    QString m_loginName;
    int m_lastCommand = 0;
    QString m_homeDir;
    QString m_filePath;
    QString m_receivedFile;
    QString m_passiveIP;
    bool m_encrypted = false;
    bool m_dataProtected = false;
};

} // namespace ftpd
