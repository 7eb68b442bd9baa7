// Command lines from the control connection: Telnet bytes, line ends, the length cap, parsing.
#include "ftpd/CommandLineReader.h"
#include "ftpd/FtpCommand.h"
#include "ftpd/LoginGuard.h"

#include <QTest>

using namespace ftpd;

class tst_CommandInput final : public QObject
{
    Q_OBJECT

private slots:
    void reader_data();
    void reader();
    void parse_data();
    void parse();
    void lockoutIsPerAddressAndName();
};

void tst_CommandInput::reader_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("lines"); // "!" marks an overlong line
    QTest::newRow("CR LF") << QByteArray("USER a\r\nPASS b\r\n") << QByteArrayList{"USER a", "PASS b"};
    QTest::newRow("bare LF") << QByteArray("NOOP\n") << QByteArrayList{"NOOP"};
    QTest::newRow("incomplete waits") << QByteArray("NOOP\r\nQU") << QByteArrayList{"NOOP"};
    QTest::newRow("telnet IP and DM before ABOR") << QByteArray("\xff\xf4\xff\xf2"
                                                                "ABOR\r\n")
                                                  << QByteArrayList{"ABOR"};
    QTest::newRow("telnet option negotiation")
        << QByteArray("\xff\xfb\x01NOOP\r\n") << QByteArrayList{"NOOP"};
    QTest::newRow("escaped 255 kept") << QByteArray("RETR a\xff\xff\r\n") << QByteArrayList{"RETR a\xff"};
    QTest::newRow("overlong then normal") << QByteArray(100, 'x') + "\r\nNOOP\r\n"
                                          << QByteArrayList{"!", "NOOP"};
    QTest::newRow("overlong reported once") << QByteArray(1000, 'x') << QByteArrayList{"!"};
}

void tst_CommandInput::reader()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, lines);
    CommandLineReader reader(64);
    // Byte by byte, as a slow network delivers it.
    for (const char ch : std::as_const(input))
        reader.Feed(QByteArrayView(&ch, 1));
    QByteArrayList got;
    while (reader.HasLine()) {
        const CommandLineReader::Line line = reader.TakeLine();
        got.append(line.overlong ? QByteArray("!") : line.text);
    }
    QCOMPARE(got, lines);
}

void tst_CommandInput::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("argument");
    QTest::newRow("verb upper-cased") << QByteArray("retr x.zip") << true << "RETR"
                                      << "x.zip";
    QTest::newRow("no argument") << QByteArray("PWD") << true << "PWD"
                                 << "";
    QTest::newRow("spaces in names kept") << QByteArray("STOR  my file ") << true << "STOR"
                                          << " my file ";
    QTest::newRow("UTF-8 name") << QByteArray("STOR caf\xc3\xa8.txt") << true << "STOR"
                                << QStringLiteral("caf\u00e8.txt");
    QTest::newRow("invalid UTF-8") << QByteArray("STOR \xc3(") << false << ""
                                   << "";
    QTest::newRow("NUL in argument") << QByteArray("RETR a\0b", 8) << false << ""
                                     << "";
    QTest::newRow("digits in verb") << QByteArray("R3TR x") << false << ""
                                    << "";
    QTest::newRow("verb too long") << QByteArray("ABCDEFGHI") << false << ""
                                   << "";
    QTest::newRow("empty") << QByteArray() << false << ""
                           << "";
    QTest::newRow("leading space") << QByteArray(" NOOP") << false << ""
                                   << "";
}

void tst_CommandInput::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(QString, verb);
    QFETCH(QString, argument);
    const std::optional<FtpCommand> command = FtpCommand::Parse(line);
    QCOMPARE(command.has_value(), valid);
    if (valid) {
        QCOMPARE(command->verb, verb);
        QCOMPARE(command->argument, argument);
    }
}

void tst_CommandInput::lockoutIsPerAddressAndName()
{
    qint64 now = 1000;
    LoginGuard guard(3, 60'000, 10'000, [&] { return now; });
    const QString carrier = QStringLiteral("10.0.0.1");
    for (int i = 0; i < 3; ++i)
        guard.RecordFailure(carrier, QStringLiteral("A001"));
    QVERIFY(guard.IsLockedOut(carrier, QStringLiteral("a001")));
    // Another device behind the same operator address, and the same name elsewhere, are free.
    QVERIFY(!guard.IsLockedOut(carrier, QStringLiteral("A002")));
    QVERIFY(!guard.IsLockedOut(QStringLiteral("10.0.0.2"), QStringLiteral("A001")));
    now += 10'001;
    QVERIFY(!guard.IsLockedOut(carrier, QStringLiteral("A001")));
    // Failures spread wider than the window do not add up.
    for (int i = 0; i < 4; ++i) {
        guard.RecordFailure(carrier, QStringLiteral("A003"));
        now += 30'001;
    }
    QVERIFY(!guard.IsLockedOut(carrier, QStringLiteral("A003")));
}

QTEST_GUILESS_MAIN(tst_CommandInput)
#include "tst_CommandInput.moc"
