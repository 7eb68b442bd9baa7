// A refused login is answered only once the configured delay has passed, whatever refused it, so
// passwords cannot be tried quickly.
#include "RecordingHandler.h"
#include "TestSupport.h"

#include "ftpd/FtpServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace ftpd;

class tst_LoginDelay final : public QObject
{
    Q_OBJECT

private slots:
    void refusalWaitsForTheDelay_data();
    void refusalWaitsForTheDelay();
};

void tst_LoginDelay::refusalWaitsForTheDelay_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("earlierFailures"); // refused just before, on the same connection
    QTest::newRow("wrong password") << "alice"
                                    << "wrong" << int(LoginAction::Refuse) << 0;
    QTest::newRow("unknown user") << "nobody"
                                  << "secret" << int(LoginAction::Refuse) << 0;
    // The host refuses for a reason of its own, after the password was right.
    QTest::newRow("refused, not counted") << "alice"
                                          << "wrong" << int(LoginAction::RefuseNotCounted) << 0;
    QTest::newRow("locked out") << "alice"
                                << "secret" << int(LoginAction::Refuse) << 1;
}

void tst_LoginDelay::refusalWaitsForTheDelay()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, refusal);
    QFETCH(int, earlierFailures);
    QTemporaryDir home;
    RecordingHandler handler;
    handler.homeDir = home.path();
    handler.passwords = {{QStringLiteral("alice"), QStringLiteral("secret")}};
    handler.refusal = refusal;
    FtpOptions options;
    options.failedLoginDelayMs = 400;
    options.maxLoginFailures = 1; // the first failure locks the name out
    FtpServer server(&handler, options);
    server.SetListenAddress(QHostAddress::LocalHost);
    server.SetPort(0);
    server.Start();

    RawControl control;
    QVERIFY(control.Connect(server.ServerPort()));
    QVERIFY(control.Reply().startsWith(u"220"));
    for (int i = 0; i < earlierFailures; ++i) {
        control.Send("USER alice");
        QVERIFY(control.Reply().startsWith(u"331"));
        control.Send("PASS wrong");
        QVERIFY(control.Reply().startsWith(u"530"));
    }
    control.Send("USER " + user.toUtf8());
    QVERIFY(control.Reply().startsWith(u"331"));
    QElapsedTimer clock;
    clock.start();
    control.Send("PASS " + password.toUtf8());
    QVERIFY(control.Reply().startsWith(u"530"));
    QVERIFY2(clock.elapsed() >= options.failedLoginDelayMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(handler.Count(QStringLiteral("locked out")), earlierFailures);
}

QTEST_GUILESS_MAIN(tst_LoginDelay)
#include "tst_LoginDelay.moc"
