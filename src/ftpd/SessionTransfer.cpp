#include "SessionTransfer.h"

#include "ReplyCode.h"

#include <utility>

namespace ftpd {

void SessionTransfer::Prepare(bool isFile, bool isUpload)
{
    m_isFile = isFile;
    m_isUpload = isUpload;
}

void SessionTransfer::Abort()
{
    m_abortRequested = true;
    m_worker.Abort();
}

void SessionTransfer::Finish(const TransferOutcome& outcome)
{
    m_worker.Join();
    m_active = false;
    m_progressTimer.stop();
    using Status = TransferOutcome::Status;
    m_finalReplies.clear();
    switch (outcome.status) {
    case Status::Completed:
        m_finalReplies.append({Code(ReplyCode::ClosingData), m_isFile
                                                                 ? QStringLiteral("Transfer complete.")
                                                                 : QStringLiteral("Directory send OK.")});
        break;
    case Status::NoConnection:
        m_finalReplies.append(
            {Code(ReplyCode::CantOpenDataConnection), QStringLiteral("Failed to establish connection.")});
        break;
    case Status::Aborted:
    case Status::NetworkError:
    case Status::Stalled:
        m_finalReplies.append(
            {Code(ReplyCode::TransferAborted), QStringLiteral("Connection closed; transfer aborted.")});
        break;
    case Status::FileError:
        m_finalReplies.append(
            {Code(ReplyCode::LocalError), m_isUpload ? QStringLiteral("Failure writing local file.")
                                                     : QStringLiteral("Failure reading local file.")});
        break;
    case Status::DiskFull:
        m_finalReplies.append(
            {Code(ReplyCode::InsufficientStorage), QStringLiteral("Insufficient storage space.")});
        break;
    case Status::TlsFailed:
        m_finalReplies.append({Code(ReplyCode::CantOpenDataConnection),
                               QStringLiteral("TLS negotiation on the data connection failed.")});
        break;
    case Status::TlsNotResumed:
        m_finalReplies.append(
            {Code(ReplyCode::CantOpenDataConnection),
             QStringLiteral("Data connection refused: it must resume the TLS session of the "
                            "control connection.")});
        break;
    }
    if (std::exchange(m_abortRequested, false))
        m_finalReplies.append({Code(ReplyCode::ClosingData), QStringLiteral("ABOR successful.")});
}

SessionTransfer::Replies SessionTransfer::TakeFinalReplies()
{
    return std::exchange(m_finalReplies, {});
}

} // namespace ftpd
