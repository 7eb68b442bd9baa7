#include "ftp/MailboxQueues.h"
#include "ftp/PasswordChecks.h"
#include "ftp/ReceivingMarks.h"

#include "ftpd/Deferral.h"
#include "ftpd/SessionLink.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <future>
#include <stdexcept>

// The worker threads of the FTP handlers: one agent's jobs in order without holding threads,
// password checks beside packet work, packets not built for a device that has left.
class tst_MailboxQueues final : public QObject
{
    Q_OBJECT
private:
    QStringList m_logged;
    std::unique_ptr<MailboxQueues> m_work;
    std::unique_ptr<PasswordChecks> m_passwords;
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
        m_logged.clear();
        const GuardLog log = [this](const QString& line) { m_logged.append(line); };
        m_work = std::make_unique<MailboxQueues>(log);
        m_passwords = std::make_unique<PasswordChecks>(log);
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
        m_passwords.reset();
        m_work.reset();
    }

    void waitingForAMailboxHoldsNoThread()
    {
        const int burst = MoreThanThreads();
        QList<int> order;
        for (int i = 0; i < burst; ++i) {
            // One mailbox, whatever the letter case of its path.
            const QString mailbox = i % 2 ? QStringLiteral("/users/A01") : QStringLiteral("/Users/a01");
            m_work->Run(mailbox, HeldJob(i),
                        [&order](const JobOutcome<int>& done) { order.append(done.value); });
        }
        bool other = false;
        m_work->Run(
            QStringLiteral("/users/B02"), [] { return 0; },
            [&other](const JobOutcome<int>&) { other = true; });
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
                        [&finished](const JobOutcome<int>&) { ++finished; });
        bool checked = false;
        m_passwords->CheckPassword([] { return true; },
                                   [&checked](const JobOutcome<bool>& done) { checked = done.value; });
        QTRY_VERIFY(checked);
        QCOMPARE(finished, 0);
        m_gate.set_value();
        QTRY_COMPARE(finished, mailboxes);
    }

    void packetsForAnEndedSessionAreDropped()
    {
        const QString mailbox = QStringLiteral("/users/A01");
        bool heldDone = false;
        m_work->Run(mailbox, HeldJob(), [&heldDone](const JobOutcome<int>&) { heldDone = true; });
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
            [&buildDone](const JobOutcome<int>&) { buildDone = true; });
        bool unpacked = false;
        m_work->Run(
            mailbox, [] { return 0; }, [&unpacked](const JobOutcome<int>&) { unpacked = true; });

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
            [&error](const JobOutcome<int>& done) { error = done.error; });
        QTRY_COMPARE(error, QStringLiteral("disco pieno"));
        // The mailbox goes on with its next job.
        bool next = false;
        m_work->Run(
            QStringLiteral("/users/A01"), [] { return 1; },
            [&next](const JobOutcome<int>& done) { next = done.value == 1; });
        QTRY_VERIFY(next);
    }

    // What a completion throws is logged with its reason; the mailbox goes on with its next job.
    void failedCompletionsAreLogged_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("line");
        QTest::newRow("standard") << true << QStringLiteral("Errore FTP: disco pieno");
        QTest::newRow("unknown") << false << QStringLiteral("Errore FTP imprevisto");
    }
    void failedCompletionsAreLogged()
    {
        QFETCH(bool, standard);
        QFETCH(QString, line);
        const QString mailbox = QStringLiteral("/users/A01");
        m_work->Run(
            mailbox, [] { return 0; },
            [standard](const JobOutcome<int>&) {
                if (standard)
                    throw std::runtime_error("disco pieno");
                throw 42;
            });
        bool next = false;
        m_work->Run(
            mailbox, [] { return 1; }, [&next](const JobOutcome<int>& done) { next = done.value == 1; });
        QTRY_VERIFY(next);
        QCOMPARE(m_logged, QStringList{line});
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
        auto marks = std::make_unique<ReceivingMarks>();
        marks->NoteReceiving(user, file, QStringLiteral("dati.zip"));
        std::shared_ptr<void> receiving = marks->TakeReceiving(user);
        QCOMPARE(marks->ReceivingName(file), QStringLiteral("dati.zip"));

        if (behindAnother)
            m_work->Run(mailbox, HeldJob(), [](const JobOutcome<int>&) {});
        m_work->Run(
            mailbox, [] { return 0; }, [receiving](const JobOutcome<int>&) {});
        receiving.reset();
        m_gate.set_value();
        // No turn of the event loop: what the jobs would do next is still queued.
        marks.reset();
        m_work.reset();
    }
};

QTEST_GUILESS_MAIN(tst_MailboxQueues)
#include "tst_MailboxQueues.moc"
