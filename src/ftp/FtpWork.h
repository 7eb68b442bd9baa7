#pragma once

#include "ConnectionsMonitor.h"
#include "OutboxPacket.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class HostContext;
namespace ftpd {
class Deferral;
class FtpUser;
} // namespace ftpd

// What the FTP handlers share: the worker threads that build and unpack packets away from the
// UI thread, one queue per mailbox so the jobs of one agent run in order, the contents of
// the packets built so far, which packet each session is downloading and which session holds
// Busy. Lives on the UI thread.
class FtpWork final : public QObject
{
    Q_OBJECT
public:
    template <typename T> struct Outcome
    {
        T value{};
        QString error; // empty when the job succeeded
    };

    explicit FtpWork(HostContext& context, QObject* parent = nullptr);
    ~FtpWork() override;

    HostContext& context() { return m_context; }
    // The open connections and the agents' history, kept from the engine's events.
    ConnectionsMonitor& connections() { return m_connections; }

    // A log function for worker threads: lines reach the activity log on the UI thread, in order.
    LogFn WorkerLog();

    // Runs job on a worker thread, then done on the UI thread with the job's value or its failure.
    // The jobs of one mailbox run one after another, in the order given; one
    // waiting for its turn holds no thread, so one agent's burst never keeps others waiting.
    // Nothing thrown escapes either.
    template <typename Job, typename Done> void Run(const QString& mailbox, Job job, Done done)
    {
        Enqueue(mailbox, Starter(m_pool, mailbox, std::move(job), std::move(done)), {});
    }

    // As Run, for work only its session needs (a login's packets): dropped, done not called,
    // when the session has ended before the job's turn comes. A job already started finishes.
    template <typename Job, typename Done>
    void RunForSession(const QString& mailbox, std::shared_ptr<ftpd::Deferral> session, Job job, Done done)
    {
        Enqueue(mailbox, Starter(m_pool, mailbox, std::move(job), std::move(done)),
                [session = std::move(session)] { return SessionLives(*session); });
    }

    // A password check: threads of its own, so it never waits behind packet work.
    template <typename Job, typename Done> void CheckPassword(Job job, Done done)
    {
        Starter(m_passwordPool, QString(), std::move(job), std::move(done))();
    }

    // The content of the packets built in each temp folder; remembered and forgotten on the UI
    // thread, read on any (a login's job asks whether the packet there is still current).
    void RememberPacket(const QString& temp, const OutboxPacket::Manifest& manifest);
    std::shared_ptr<const OutboxPacket::Manifest> PacketContent(const QString& temp) const;
    // Forgets what is remembered for temp when it is still content: a later build stays.
    void ForgetPacket(const QString& temp, const std::shared_ptr<const OutboxPacket::Manifest>& content);

    // The packet each session is downloading, from its start to its end; UI thread only.
    void NoteDelivery(const ftpd::FtpUser* session, const OutboxPacket::Delivery& delivery);
    std::optional<OutboxPacket::Delivery> TakeDelivery(const ftpd::FtpUser* session);
    void ForgetSession(const ftpd::FtpUser* session);

    // An upload the host could not secure: the session's next "226" becomes a refusal (452 for
    // lack of room, 451 otherwise), so the device keeps its data; UI thread only.
    enum class Refusal
    {
        None,
        LocalError,
        NoRoom
    };
    void RefuseConfirmation(const ftpd::FtpUser* session, bool noRoom)
    {
        m_sessions[session].refusal = noRoom ? Refusal::NoRoom : Refusal::LocalError;
    }
    Refusal TakeRefusedConfirmation(const ftpd::FtpUser* session);

    // A restart point a session asked for (REST), until its next command's reply; UI thread only.
    void NoteRestart(const ftpd::FtpUser* session, bool pastStart);
    bool TakeRestart(const ftpd::FtpUser* session);
    // What the last interrupted download of a temp folder's pktPC.zip held, so a later download
    // resumed from where it stopped is known to continue the same packet; UI thread only.
    void NoteInterrupted(const QString& temp, std::shared_ptr<const OutboxPacket::Manifest> content);
    std::shared_ptr<const OutboxPacket::Manifest> TakeInterrupted(const QString& temp);

    // The files sessions are receiving, from their "150" until their upload has been handled, so
    // another login of the same agent, which empties temp, leaves them alone. A mark ends when
    // the token TakeReceiving gives is released (on any thread, also after this object is gone).
    // name: the file's name as the device gave it (the file itself has one of its own meanwhile).
    void NoteReceiving(const ftpd::FtpUser* session, const QString& path, const QString& name);
    std::shared_ptr<void> TakeReceiving(const ftpd::FtpUser* session);
    // The name of the file a session is receiving at path, empty when none is; any thread.
    QString ReceivingName(const QString& path) const;

    // The session whose upload set Busy and has not yet handed it to a lock transfer (null:
    // none), so Busy does not outlive a device that vanished before its lock transfer.
    void SetBusyHolder(const ftpd::FtpUser* session) { m_busyHolder = session; }
    const ftpd::FtpUser* BusyHolder() const { return m_busyHolder; }
    // Lock transfers whose office program and rebuild are still under way: Busy covers them
    // whoever else leaves.
    void LockWorkStarted() { ++m_lockWork; }
    void LockWorkEnded() { --m_lockWork; }
    bool LockWorkRunning() const { return m_lockWork > 0; }

    // Logs a failure caught at a boundary where Qt or the FTP engine called us.
    void LogFailure(const std::exception_ptr& failure);

private:
    // Starts a job on pool; the end of a job of a mailbox (none: empty) lets its next one start.
    template <typename Job, typename Done>
    std::function<void()> Starter(QThreadPool& pool, const QString& mailbox, Job job, Done done)
    {
        using T = std::invoke_result_t<Job>;
        return [this, &pool, mailbox, job = std::move(job), done = std::move(done)] {
            QtConcurrent::run(&pool, [job]() mutable -> Outcome<T> {
                try {
                    return {job(), QString()};
                } catch (const std::exception& e) {
                    return {T{}, QString::fromUtf8(e.what())};
                } catch (...) {
                    return {T{}, QStringLiteral("errore imprevisto")};
                }
            }).then(this, [this, mailbox, done](Outcome<T> outcome) mutable {
                try {
                    done(outcome);
                } catch (...) {
                    LogFailure(std::current_exception());
                }
                if (!mailbox.isEmpty())
                    JobEnded(mailbox);
            });
        };
    }
    static bool SessionLives(const ftpd::Deferral& session);
    // wanted (when given) is asked when the job's turn comes; false drops it.
    void Enqueue(const QString& mailbox, std::function<void()> start, std::function<bool()> wanted);
    void JobEnded(const QString& mailbox);

    HostContext& m_context;
    ConnectionsMonitor m_connections;
    QThreadPool m_pool;
    QThreadPool m_passwordPool;
    struct QueuedJob
    {
        std::function<void()> start;
        std::function<bool()> wanted;
    };
    struct MailboxQueue
    {
        bool running = false;
        std::deque<QueuedJob> waiting;
    };
    QHash<QString, MailboxQueue> m_queues; // by mailbox key; only mailboxes with work
    mutable QMutex m_packetsLock;
    QHash<QString, std::shared_ptr<const OutboxPacket::Manifest>> m_packets;
    // What is noted for one session; all of it goes when the session ends.
    struct SessionNotes
    {
        std::optional<OutboxPacket::Delivery> delivery; // the packet it is downloading
        QString receiving;                              // key of the file it is receiving
        bool restart = false;                           // its REST was past the start
        Refusal refusal = Refusal::None;                // its upload was not secured
    };
    QHash<const ftpd::FtpUser*, SessionNotes> m_sessions;
    QHash<QString, std::shared_ptr<const OutboxPacket::Manifest>> m_interrupted;
    struct ReceivingMark
    {
        int count = 0;
        QString name;
    };
    // Shared with the tokens TakeReceiving hands out: a completion dropped at shutdown releases
    // its token after this object is gone.
    struct ReceivingMarks
    {
        QMutex lock;
        QHash<QString, ReceivingMark> byKey; // by file key
    };
    const std::shared_ptr<ReceivingMarks> m_receiving = std::make_shared<ReceivingMarks>();
    const ftpd::FtpUser* m_busyHolder = nullptr;
    int m_lockWork = 0;
};
