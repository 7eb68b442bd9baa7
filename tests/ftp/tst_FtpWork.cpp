#include "ftp/FtpWork.h"

#include "ftpd/Deferral.h"
#include "ftpd/SessionLink.h"
#include "host/HostContext.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <future>
#include <stdexcept>

// The worker threads of the FTP handlers: one agent's jobs in order without holding threads,
// password checks beside packet work, packets not built for a device that has left.
class tst_FtpWork final : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<HostContext> m_context;
    std::unique_ptr<FtpWork> m_work;
    std::promise<void> m_gate;
    std::shared_future<void> m_open;

    // A job that waits until the test opens the gate.
    auto HeldJob(int value = 0)
    {
        return [open = m_open, value] {
            open.wait();
            return value;
        };
    }

    // More jobs than the work has threads.
    static int MoreThanThreads() { return std::max(4, QThread::idealThreadCount()) + 8; }

private slots:
    void init()
    {
        m_profile = std::make_unique<QTemporaryDir>();
        m_context = std::make_unique<HostContext>(m_profile->path());
        m_work = std::make_unique<FtpWork>(*m_context);
        m_gate = std::promise<void>();
        m_open = m_gate.get_future().share();
    }

    void cleanup()
    {
        try {
            m_gate.set_value();
        } catch (const std::future_error&) {
            // already open
        }
        m_work.reset();
        m_context.reset();
    }

    void waitingForAMailboxHoldsNoThread()
    {
        const int burst = MoreThanThreads();
        QList<int> order;
        for (int i = 0; i < burst; ++i) {
            // One mailbox, whatever the letter case of its path.
            const QString mailbox = i % 2 ? QStringLiteral("/users/A01") : QStringLiteral("/Users/a01");
            m_work->Run(mailbox, HeldJob(i),
                        [&order](const FtpWork::Outcome<int>& done) { order.append(done.value); });
        }
        bool other = false;
        m_work->Run(
            QStringLiteral("/users/B02"), [] { return 0; },
            [&other](const FtpWork::Outcome<int>&) { other = true; });
        QTRY_VERIFY(other);
        QVERIFY(order.isEmpty());

        m_gate.set_value();
        QTRY_COMPARE(order.size(), burst);
        QList<int> expected;
        for (int i = 0; i < burst; ++i)
            expected.append(i);
        QCOMPARE(order, expected);
    }

    void passwordChecksNeverWaitBehindPacketWork()
    {
        const int mailboxes = MoreThanThreads();
        int finished = 0;
        for (int i = 0; i < mailboxes; ++i)
            m_work->Run(QStringLiteral("/users/M%1").arg(i), HeldJob(),
                        [&finished](const FtpWork::Outcome<int>&) { ++finished; });
        bool checked = false;
        m_work->CheckPassword([] { return true; },
                              [&checked](const FtpWork::Outcome<bool>& done) { checked = done.value; });
        QTRY_VERIFY(checked);
        QCOMPARE(finished, 0);
        m_gate.set_value();
        QTRY_COMPARE(finished, mailboxes);
    }

    void packetsForAnEndedSessionAreDropped()
    {
        const QString mailbox = QStringLiteral("/users/A01");
        bool heldDone = false;
        m_work->Run(mailbox, HeldJob(), [&heldDone](const FtpWork::Outcome<int>&) { heldDone = true; });
        // Queued behind it: the packets of a login whose connection is gone, then an upload of it.
        auto gone = std::make_shared<ftpd::Deferral>(std::make_shared<ftpd::SessionLink>(), 1);
        std::atomic<bool> built{false};
        bool buildDone = false;
        m_work->RunForSession(
            mailbox, gone,
            [&built] {
                built = true;
                return 0;
            },
            [&buildDone](const FtpWork::Outcome<int>&) { buildDone = true; });
        bool unpacked = false;
        m_work->Run(
            mailbox, [] { return 0; }, [&unpacked](const FtpWork::Outcome<int>&) { unpacked = true; });

        m_gate.set_value();
        QTRY_VERIFY(unpacked);
        QVERIFY(heldDone);
        QVERIFY(!built);
        QVERIFY(!buildDone);
    }

    void failuresReachDone()
    {
        QString error;
        m_work->Run(
            QStringLiteral("/users/A01"), []() -> int { throw std::runtime_error("disco pieno"); },
            [&error](const FtpWork::Outcome<int>& done) { error = done.error; });
        QTRY_COMPARE(error, QStringLiteral("disco pieno"));
        // The mailbox goes on with its next job.
        bool next = false;
        m_work->Run(
            QStringLiteral("/users/A01"), [] { return 1; },
            [&next](const FtpWork::Outcome<int>& done) { next = done.value == 1; });
        QTRY_VERIFY(next);
    }

    // At shutdown the completions not yet run are dropped with what they hold, the mark of a file
    // still being received among them: releasing it then must not reach into the work, which is
    // gone by that time.
    void shutdownDropsCompletionsHoldingReceivedFiles_data()
    {
        QTest::addColumn<bool>("behindAnother");
        QTest::newRow("job done, its completion queued") << false;
        QTest::newRow("job still waiting for its turn") << true;
    }
    void shutdownDropsCompletionsHoldingReceivedFiles()
    {
        QFETCH(bool, behindAnother);
        const QString mailbox = QStringLiteral("/users/A01");
        const QString file = mailbox + QStringLiteral("/temp/.ricezione-1");
        // Only a key here: the work never reaches the session through it.
        const int session = 0;
        const auto* user = reinterpret_cast<const ftpd::FtpUser*>(&session);
        m_work->NoteReceiving(user, file, QStringLiteral("dati.zip"));
        std::shared_ptr<void> receiving = m_work->TakeReceiving(user);
        QCOMPARE(m_work->ReceivingName(file), QStringLiteral("dati.zip"));

        if (behindAnother)
            m_work->Run(mailbox, HeldJob(), [](const FtpWork::Outcome<int>&) {});
        m_work->Run(
            mailbox, [] { return 0; }, [receiving](const FtpWork::Outcome<int>&) {});
        receiving.reset();
        m_gate.set_value();
        // No turn of the event loop: what the jobs would do next is still queued.
        m_work.reset();
    }
};

QTEST_GUILESS_MAIN(tst_FtpWork)
#include "tst_FtpWork.moc"
