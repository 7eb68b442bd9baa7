#include "FtpUser.h"

#include "Deferral.h"
#include "FtpSession.h"

namespace ftpd {

FtpUser::FtpUser(FtpSession& session) : m_session(session) {}

QString FtpUser::RemoteIP() const
{
    return m_remoteIP;
}

QString FtpUser::LoginName() const
{
    return m_loginName;
}

int FtpUser::LastCommand() const
{
    return m_lastCommand;
}

QString FtpUser::HomeDir() const
{
    return m_homeDir;
}

void FtpUser::SetHomeDir(const QString& homeDir)
{
    m_homeDir = homeDir;
}

QString FtpUser::FilePath() const
{
    return m_filePath;
}

QString FtpUser::ReceivedFile() const
{
    return m_receivedFile;
}

QString FtpUser::PassiveIP() const
{
    return m_passiveIP;
}

void FtpUser::SetPassiveIP(const QString& address)
{
    m_passiveIP = address;
}

bool FtpUser::Encrypted() const
{
    return m_encrypted;
}

bool FtpUser::DataProtected() const
{
    return m_dataProtected;
}

QDateTime FtpUser::ConnectedSince() const
{
    return m_connectedSince;
}

bool FtpUser::TransferRunning() const
{
    return m_transferRunning;
}

bool FtpUser::TransferIsUpload() const
{
    return m_transferUpload;
}

qint64 FtpUser::TransferSize() const
{
    return m_transferSize;
}

qint64 FtpUser::TransferFileSize() const
{
    return m_transferFileSize;
}

qint64 FtpUser::TransferOffset() const
{
    return m_transferOffset;
}

qint64 FtpUser::TransferredBytes() const
{
    return m_session.TransferredBytes();
}

void FtpUser::Disconnect()
{
    m_session.DisconnectByServer();
}

std::shared_ptr<Deferral> FtpUser::Defer()
{
    return m_session.Defer();
}

} // namespace ftpd
