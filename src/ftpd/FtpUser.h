#pragma once

#include <QDateTime>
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
    // When the control connection was accepted.
    QDateTime ConnectedSince() const;
    // A file transfer runs: from TransferStarted until its TransferComplete.
    bool TransferRunning() const;
    // The running (or last) file transfer receives a file from the client.
    bool TransferIsUpload() const;
    // Bytes the running (or last) download is to send, from its restart point to the end of
    // the file; -1 for an upload, whose size nobody knows in advance.
    qint64 TransferSize() const;
    // The size of the file the running (or last) file transfer opened, as it was when opened: the
    // whole file a download sends, whatever its restart point; what an upload's file held (0 for
    // a new one). Set before the transfer's "150" is sent, so Response can announce it without
    // looking at the path again, which another connection may have emptied or replaced since.
    // -1 when the last download or upload command opened no file.
    qint64 TransferFileSize() const;
    // The restart point (REST) of the running (or last) download or upload, 0 when it starts from
    // the beginning. Set before the transfer's "150" is sent.
    qint64 TransferOffset() const;
    // Bytes the running transfer has moved so far; in TransferComplete, all it moved.
    qint64 TransferredBytes() const;
    // Ends the connection at once, as the server's operator: the client hears 421, a running
    // transfer is cut and reported failed; TransferComplete and Disconnected follow as usual.
    void Disconnect();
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
    QDateTime m_connectedSince;
    bool m_transferRunning = false;
    bool m_transferUpload = false;
    qint64 m_transferSize = -1;
    qint64 m_transferFileSize = -1;
    qint64 m_transferOffset = 0;
};

} // namespace ftpd
