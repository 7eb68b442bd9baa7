#pragma once

#include "TransferWorker.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>

namespace ftpd {

// The data transfer of one session: its worker, what it moves, the clock of its progress
// reports, whether the client asked to abort it, and the replies that end it.
class SessionTransfer final
{
public:
    using Replies = QList<QPair<int, QString>>;

    TransferWorker& Worker() { return m_worker; }
    const TransferWorker& Worker() const { return m_worker; }
    // Ticks while a file transfer runs, for its progress reports; stopped by Finish.
    QTimer& ProgressTimer() { return m_progressTimer; }

    // A transfer is about to be announced (its 150): a file or a listing, sent or received.
    void Prepare(bool isFile, bool isUpload);
    // The worker runs it from now until Finish.
    void Run() { m_active = true; }
    bool Active() const { return m_active; }
    bool IsFile() const { return m_isFile; }
    bool IsUpload() const { return m_isUpload; }

    // ABOR during the transfer: the worker stops, and an extra 226 follows its final reply.
    void Abort();
    // The worker has ended: it is joined, the progress timer stopped, and the final replies are
    // those of `outcome`.
    void Finish(const TransferOutcome& outcome);
    // The final replies of the transfer that ended last, once.
    Replies TakeFinalReplies();

private:
    TransferWorker m_worker;
    QTimer m_progressTimer;
    bool m_active = false;
    bool m_isFile = false;
    bool m_isUpload = false;
    bool m_abortRequested = false;
    Replies m_finalReplies;
};

} // namespace ftpd
