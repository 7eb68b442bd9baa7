// The connections and the agents' history kept by the real FTP service, driven by python ftplib
// devices on 127.0.0.1.
#include "ServiceFixture.h"

#include "agents/AgentsTableModel.h"
#include "ftpd/Deferral.h"
#include "ftpd/FtpEventHandler.h"
#include "ftpd/FtpUser.h"
#include "ftpd/LoginAction.h"

#include <QBrush>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;
using Activity = ConnectionsMonitor::Activity;
using Outcome = AgentHistory::Outcome;

namespace {

// An engine host whose login holds its answer once the password is right, as the service's does
// while it builds the packets; every event goes to a ConnectionsMonitor.
class HeldLogin final : public ftpd::FtpEventHandler
{
public:
    explicit HeldLogin(ConnectionsMonitor& monitor) : m_monitor(monitor) {}
    std::shared_ptr<ftpd::Deferral> held;
    QString home;

    void Connected(ftpd::FtpUser& user) override { m_monitor.Connected(user); }
    void LoginPassword(ftpd::FtpUser& user, const QString& login, const QString&, int&) override
    {
        m_monitor.LoginTried(user, login);
        user.SetHomeDir(home);
        held = user.Defer();
    }
    void Response(ftpd::FtpUser&, QString&) override {}
    void LoginAccepted(ftpd::FtpUser& user) override { m_monitor.LoginAccepted(user); }
    void LoginRefused(ftpd::FtpUser& user, ftpd::LoginRefusal) override { m_monitor.LoginRefused(user); }
    void TransferReplied(ftpd::FtpUser& user) override { m_monitor.TransferReplied(user); }
    void TransferComplete(ftpd::FtpUser& user, bool successful) override
    {
        m_monitor.TransferComplete(user, successful);
    }
    void Disconnected(ftpd::FtpUser& user) override { m_monitor.Disconnected(user); }

private:
    ConnectionsMonitor& m_monitor;
};

} // namespace

class tst_Connections final : public QObject
{
    Q_OBJECT
private:
    ServiceFixture m_host;
    QTemporaryDir m_office;
    QString m_officeGo; // the office program ends once this file exists

    void PutRandomFile(const QString& path, qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), size);
    }

    std::optional<AgentHistory::Entry> History(const QString& code)
    {
        return m_host.context->agents().history().Find(code);
    }

private slots:
    void init()
    {
        // The lock case runs an office program that waits for the test's word.
        const QString program = m_office.filePath(QStringLiteral("office.sh"));
        m_officeGo = program + QStringLiteral(".go");
        QFile::remove(m_officeGo);
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ni=0; while [ ! -e '" + m_officeGo.toUtf8() +
                     "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_host.Create(QTest::currentTestFunction() == QByteArrayView("activityWhileTheOfficeProgramRuns")
                          ? QStringLiteral("ExpSinc=1\nRunFile=1\nRunFilePath=") + program + u'\n'
                          : QString());
    }
    void cleanup()
    {
        QFile(m_officeGo).open(QIODevice::WriteOnly); // no program left waiting
        m_host.Stop();
    }

    void activityWhileTheOfficeProgramRuns()
    {
        const auto device = m_host.Device(QStringLiteral("lock"));
        WAIT_STEP(device, "uploaded");
        GO(device);
        QTRY_COMPARE_WITH_TIMEOUT(m_host.Row()->activity, Activity::WaitingProgram, 20'000);
        QCOMPARE(ConnectionsMonitor::ActivityText(*m_host.Row()), QStringLiteral("Attesa programma"));
        QVERIFY(QFile(m_officeGo).open(QIODevice::WriteOnly));
        WAIT_DONE(device);
        QTRY_COMPARE(m_host.Monitor().Count(), 0);
        QCOMPARE(History(QStringLiteral("A01"))->outcome, Outcome::OK);
    }

    void rowFollowsTheDevice()
    {
        // Larger than what the sockets' buffers take in at once, so the download is seen moving.
        PutRandomFile(m_host.Mailbox(QStringLiteral("A01")) + QStringLiteral("/outbox/listino.dat"),
                      40'000'000);
        const auto device = m_host.Device(QStringLiteral("evening"));

        WAIT_STEP(device, "connected");
        QTRY_COMPARE(m_host.Monitor().Count(), 1);
        QCOMPARE(m_host.Row()->code, QString());
        QCOMPARE(m_host.Row()->address, QStringLiteral("127.0.0.1"));
        QVERIFY(m_host.Row()->since.isValid());
        QCOMPARE(ConnectionsMonitor::ActivityText(*m_host.Row()), QStringLiteral("Login"));
        QVERIFY(!m_host.Row()->encrypted);
        QVERIFY(!History(QStringLiteral("A01")));
        GO(device);

        WAIT_STEP(device, "logged_in");
        QCOMPARE(m_host.Row()->code, QStringLiteral("A01"));
        QCOMPARE(ConnectionsMonitor::ActivityText(*m_host.Row()), QStringLiteral("Inattivo"));
        QVERIFY(History(QStringLiteral("A01"))->lastLogin.isValid());
        GO(device);

        QTRY_VERIFY_WITH_TIMEOUT(m_host.Row()->activity == Activity::Sending && m_host.Row()->bytes > 0,
                                 20'000);
        QCOMPARE(ConnectionsMonitor::ActivityText(*m_host.Row()), QStringLiteral("Invio pktPC.zip"));
        const qint64 packetSize = m_host.Row()->size;
        QVERIFY(packetSize > 40'000'000 && m_host.Row()->bytes <= packetSize);
        WAIT_STEP(device, "downloaded");
        QCOMPARE(m_host.Row()->activity, Activity::Idle);
        QCOMPARE(History(QStringLiteral("A01"))->lastSent.name, QStringLiteral("pktPC.zip"));
        QCOMPARE(History(QStringLiteral("A01"))->lastSent.size, packetSize);
        GO(device);

        QTRY_VERIFY_WITH_TIMEOUT(m_host.Row()->activity == Activity::Receiving && m_host.Row()->bytes > 0,
                                 20'000);
        QCOMPARE(ConnectionsMonitor::ActivityText(*m_host.Row()), QStringLiteral("Ricezione dati.zip"));
        QCOMPARE(m_host.Row()->size, -1);
        WAIT_STEP(device, "uploaded");
        QCOMPARE(m_host.Row()->activity, Activity::Idle);
        const std::optional<AgentHistory::Entry> after = History(QStringLiteral("A01"));
        QCOMPARE(after->lastReceived.name, QStringLiteral("dati.zip"));
        QVERIFY(after->lastReceived.size > 1'500'000);
        QCOMPARE(after->outcome, Outcome::None); // the session has not ended yet
        GO(device);

        WAIT_DONE(device);
        QTRY_COMPARE(m_host.Monitor().Count(), 0);
        QCOMPARE(History(QStringLiteral("A01"))->outcome, Outcome::OK);
        QVERIFY(
            QFileInfo::exists(m_host.Mailbox(QStringLiteral("A01")) + QStringLiteral("/inbox/ordini.txt")));
    }

    void preparingPacketsUntilTheLoginIsAnswered()
    {
        ConnectionsMonitor monitor(*m_host.context);
        HeldLogin handler(monitor);
        handler.home = m_host.Mailbox(u"A01"_s);
        ftpd::FtpServer server(&handler);
        server.SetListenAddress(QHostAddress::LocalHost);
        server.SetPort(0);
        server.Start();
        m_host.port = server.ServerPort();
        const auto device = m_host.Device(u"evening"_s);
        WAIT_STEP(device, "connected");
        GO(device);
        QTRY_VERIFY(handler.held);
        QCOMPARE(monitor.Connections().value(0).code, u"A01"_s);
        QCOMPARE(ConnectionsMonitor::ActivityText(monitor.Connections().value(0)),
                 u"Preparazione pacchetti"_s);
        handler.held->Resume(ftpd::LoginAction::Accept);
        WAIT_STEP(device, "logged_in");
        QCOMPARE(monitor.Connections().value(0).activity, Activity::Idle);
        device->kill(); // it has shown what it is for
        device->waitForFinished();
        server.Stop();
        QTRY_COMPARE(monitor.Count(), 0);
    }

    void operatorCutsAnUpload()
    {
        const auto device = m_host.Device(QStringLiteral("cut_upload"));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_host.Row() && m_host.Row()->activity == Activity::Receiving && m_host.Row()->bytes > 0, 20'000);
        QVERIFY(m_host.Monitor().DisconnectByOperator(m_host.Row()->id));
        WAIT_DONE(device);
        QTRY_COMPARE(m_host.Monitor().Count(), 0);
        QVERIFY(m_host.Logged(QStringLiteral(": Disconnesso A01 dall'operatore")));
        QVERIFY(m_host.Logged(QStringLiteral(": Disconnesso A01")));
        // Nothing of the cut packet reaches the office.
        QCOMPARE(
            QDir(m_host.Mailbox(QStringLiteral("A01")) + QStringLiteral("/inbox")).entryList(QDir::Files),
            QStringList());
        QVERIFY(!m_host.Logged(QStringLiteral("Ricevuto dati.zip da A01")));
        QCOMPARE(History(QStringLiteral("A01"))->outcome, Outcome::Interrotto);
        QVERIFY(!m_host.Monitor().DisconnectByOperator(1)); // gone already

        // Kept across a restart of the host.
        m_host.Stop();
        m_host.Start();
        QCOMPARE(History(QStringLiteral("A01"))->outcome, Outcome::Interrotto);
        QVERIFY(History(QStringLiteral("A01"))->lastLogin.isValid());
    }

    void outcomeOfTheSession_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("received"); // the data packet kept as the last one sent
        QTest::newRow("good session") << u"quick"_s << int(Outcome::OK) << true << u"dati.zip"_s;
        QTest::newRow("packet kept in recupero")
            << u"bad_packet"_s << int(Outcome::Recupero) << true << u"dati.zip"_s;
        QTest::newRow("wrong password")
            << u"wrong_password"_s << int(Outcome::PasswordErrata) << false << QString();
        QTest::newRow("nothing moved") << u"login_only"_s << int(Outcome::NessunDato) << true << QString();
        QTest::newRow("image list is no data") << u"image_list"_s << int(Outcome::OK) << true << QString();
    }
    void outcomeOfTheSession()
    {
        QFETCH(QString, scenario);
        QFETCH(int, outcome);
        QFETCH(bool, loggedIn);
        QFETCH(QString, received);
        const auto device = m_host.Device(scenario);
        WAIT_DONE(device);
        QTRY_COMPARE(m_host.Monitor().Count(), 0);
        QTRY_COMPARE(int(History(u"A01"_s) ? History(u"A01"_s)->outcome : Outcome::None), outcome);
        if (outcome == int(Outcome::Recupero))
            QCOMPARE(QDir(m_host.Mailbox(u"A01"_s) + u"/recupero"_s).entryList(QDir::Files).size(), 1);

        m_host.Stop();
        m_host.Start();
        const std::optional<AgentHistory::Entry> kept = History(u"A01"_s);
        QCOMPARE(int(kept->outcome), outcome);
        QCOMPARE(kept->lastLogin.isValid(), loggedIn);
        QCOMPARE(kept->lastReceived.name, received);
        QCOMPARE(m_host.context->agents().history().ReceivedOn(QDate::currentDate()),
                 received.isEmpty() ? 0 : 1);
        QVERIFY(!History(u"B02"_s));
    }

    // A wrong password after a good session is the last outcome, but the good one stays on record
    // and in the tooltip, also after a restart.
    void wrongPasswordKeepsTheGoodSession()
    {
        const auto good = m_host.Device(u"quick"_s);
        WAIT_DONE(good);
        QTRY_COMPARE(m_host.Monitor().Count(), 0);
        QTRY_VERIFY(History(u"A01"_s) && History(u"A01"_s)->outcome == Outcome::OK);
        const QDateTime goodAt = History(u"A01"_s)->outcomeAt;
        QCOMPARE(History(u"A01"_s)->lastGoodAt, goodAt);
        const auto refused = m_host.Device(u"wrong_password"_s);
        WAIT_DONE(refused);
        QTRY_COMPARE(m_host.Monitor().Count(), 0);
        QTRY_COMPARE(History(u"A01"_s)->outcome, Outcome::PasswordErrata);

        m_host.Stop();
        m_host.Start();
        const AgentHistory::Entry kept = *History(u"A01"_s);
        QCOMPARE(kept.outcome, Outcome::PasswordErrata);
        QCOMPARE(kept.lastGoodAt, goodAt);
        QCOMPARE(kept.lastReceived.name, u"dati.zip"_s);
        AgentsTableModel model(m_host.context->agents(), [this] { return m_host.Users(); }, {});
        const QModelIndex esito = model.index(model.RowOfAgent(u"A01"_s), model.FirstHistoryColumn() + 2);
        QCOMPARE(esito.data().toString(), u"Password errata"_s);
        const QString shown = u"dd/MM/yyyy HH:mm"_s;
        QCOMPARE(esito.data(Qt::ToolTipRole).toString(),
                 u"Password errata il "_s + kept.outcomeAt.toString(shown) + u"\nUltimo esito OK il "_s +
                     goodAt.toString(shown));
        QCOMPARE(esito.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(130, 80, 0));
    }

    // A login the host cannot serve (its mailbox cannot be prepared) is answered 421: the device
    // was not refused, so its history gets no outcome.
    void unservedLoginLeavesNoOutcome()
    {
        const QString outbox = m_host.Mailbox(u"A01"_s) + u"/outbox"_s;
        QVERIFY(QDir(outbox).removeRecursively());
        QFile blocker(outbox);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto device = m_host.Device(u"host_unavailable"_s);
        WAIT_DONE(device);
        QTRY_COMPARE(m_host.Monitor().Count(), 0);
        QVERIFY(m_host.Logged(u"Login di A01 rifiutato: impossibile creare la cartella "_s + outbox));
        QVERIFY(!History(u"A01"_s));
    }

    void gridShowsTheHistoryReadOnly()
    {
        AgentHistory& history = m_host.context->agents().history();
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(history.RecordLogin(QStringLiteral("a01"), now.addDays(-2))); // as a device may type it
        QVERIFY(history.RecordOutcome(QStringLiteral("A01"), Outcome::OK, now.addDays(-2)));
        QVERIFY(history.RecordLogin(QStringLiteral("B02"), now.addSecs(-60)));
        QVERIFY(history.RecordReceived(QStringLiteral("B02"),
                                       {now.addSecs(-30), QStringLiteral("dati.zip"), 1234}));
        QVERIFY(history.RecordOutcome(QStringLiteral("B02"), Outcome::Errore, now));
        QVERIFY(!history.RecordLogin(QStringLiteral("Z99"), now)); // no such agent

        AgentsTableModel model(m_host.context->agents(), [this] { return m_host.Users(); }, {});
        const int first = model.FirstHistoryColumn();
        QCOMPARE(model.columnCount(), first + 3);
        QCOMPARE(model.headerData(first, Qt::Horizontal).toString(), QStringLiteral("Ultimo collegamento"));
        QCOMPARE(model.headerData(first + 1, Qt::Horizontal).toString(), QStringLiteral("Ultimo invio dati"));
        QCOMPARE(model.headerData(first + 2, Qt::Horizontal).toString(), QStringLiteral("Esito"));
        const int a01 = model.RowOfAgent(QStringLiteral("A01"));
        const int b02 = model.RowOfAgent(QStringLiteral("B02"));
        for (int column = first; column < first + 3; ++column) {
            QVERIFY(!(model.flags(model.index(a01, column)) & Qt::ItemIsEditable));
            QVERIFY(!model.setData(model.index(a01, column), QStringLiteral("x")));
        }
        QCOMPARE(model.index(b02, first + 1).data().toString(),
                 now.addSecs(-30).toString(QStringLiteral("dd/MM/yyyy HH:mm")) + QStringLiteral(" dati.zip"));
        QCOMPARE(model.index(a01, first + 2).data().toString(), QStringLiteral("OK"));
        QCOMPARE(model.index(b02, first + 2).data().toString(), QStringLiteral("Errore"));
        QCOMPARE(model.index(a01, first + 2).data(Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(0, 97, 0));
        QCOMPARE(model.index(b02, first + 2).data(Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(156, 0, 6));
        // Not seen for two days: it stands out; seen a minute ago: it does not.
        QVERIFY(model.index(a01, first).data(Qt::BackgroundRole).isValid());
        QVERIFY(!model.index(b02, first).data(Qt::BackgroundRole).isValid());

        // The database sorts what it holds: what is still on its way to the file sorts later.
        QVERIFY(history.FlushAndWait(0));
        model.sort(first, Qt::DescendingOrder);
        QCOMPARE(model.StoredCode(0), QStringLiteral("B02"));
        model.sort(first, Qt::AscendingOrder);
        QCOMPARE(model.StoredCode(0), QStringLiteral("A01"));
        model.sort(first + 2, Qt::DescendingOrder);
        QCOMPARE(model.StoredCode(0), QStringLiteral("B02"));

        // A renamed agent takes its history along; a deleted one leaves none behind.
        const int row = model.RowOfAgent(QStringLiteral("A01"));
        QVERIFY(model.setData(model.index(row, model.CodeColumn()), QStringLiteral("A09")));
        QVERIFY(model.submitAll());
        QVERIFY(!History(QStringLiteral("A01")));
        QCOMPARE(History(QStringLiteral("A09"))->outcome, Outcome::OK);
        QCOMPARE(model.index(model.RowOfAgent(QStringLiteral("A09")), first + 2).data().toString(),
                 QStringLiteral("OK"));
        QVERIFY(model.removeRow(model.RowOfAgent(QStringLiteral("B02"))));
        QVERIFY(model.submitAll());
        QVERIFY(!History(QStringLiteral("B02")));
        history.Reload(); // what the file holds, not only the copy in memory
        QVERIFY(!History(QStringLiteral("B02")));
        QCOMPARE(History(QStringLiteral("A09"))->outcome, Outcome::OK);
    }
};

QTEST_MAIN(tst_Connections)
#include "tst_Connections.moc"
