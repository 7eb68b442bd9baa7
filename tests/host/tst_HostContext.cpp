#include "host/GeneralDate.h"
#include "host/HostContext.h"
#include "util/ObjectError.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QDateTime kEvening(QDate(2026, 12, 5), QTime(18, 4, 12));

} // namespace

class tst_HostContext final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_profile;
    QString m_program;

    void WriteIni(const QByteArray& bytes)
    {
        QFile file(m_profile + QStringLiteral("/Velmaris.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void init()
    {
        m_profile = m_dir.path() + QStringLiteral("/profile");
        m_program = m_dir.path() + QStringLiteral("/program");
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_profile);
        QDir().mkpath(m_program);
        qputenv("USERPROFILE", QFile::encodeName(m_profile));
    }

    void settingsFileFollowsTheProfile()
    {
        HostContext context(m_program);
        QCOMPARE(context.settingsFilePath(), m_profile + QStringLiteral("/Velmaris.ini"));
        qunsetenv("USERPROFILE");
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", "/home/agente");
        QCOMPARE(context.settingsFilePath(), QStringLiteral("/home/agente/Velmaris.ini"));
        // An empty variable is no variable on the platform the profile folder comes from.
        qputenv("USERPROFILE", "");
        QCOMPARE(context.settingsFilePath(), QStringLiteral("/home/agente/Velmaris.ini"));
        qputenv("HOME", home);
    }

    void loadSettingsDefaults()
    {
        HostContext context(m_program);
        context.LoadSettings();
        const HostState& s = context.state();
        for (const int flag : {s.Startup, s.Minimized, s.Sound, s.FileLog, s.RunFile, s.CheckInBox,
                               s.CheckLckUser, s.SendFlags, s.ExpSinc})
            QCOMPARE(flag, 0);
        QCOMPARE(s.FtpPort, QStringLiteral("21"));
        QCOMPARE(s.FtpMinDataPort, QStringLiteral("0"));
        QCOMPARE(s.FtpMaxDataPort, QStringLiteral("0"));
        QCOMPARE(s.RunFilePath, QString());
        QCOMPARE(s.LanIP, QString());
        QCOMPARE(s.UsersPath, m_program + QStringLiteral("/Users"));
        QCOMPARE(s.DBPath, m_program);
    }

    void headlessLogsToFileUnlessTurnedOff_data()
    {
        QTest::addColumn<QByteArray>("general");
        QTest::addColumn<bool>("headless");
        QTest::addColumn<int>("fileLog");
        QTest::newRow("headless, not set") << QByteArray() << true << 1;
        QTest::newRow("headless, empty") << QByteArray("FileLog=\r\n") << true << 1;
        QTest::newRow("headless, turned off") << QByteArray("FileLog=0\r\n") << true << 0;
        QTest::newRow("window, not set") << QByteArray() << false << 0;
    }
    void headlessLogsToFileUnlessTurnedOff()
    {
        QFETCH(QByteArray, general);
        QFETCH(bool, headless);
        QFETCH(int, fileLog);
        WriteIni("[General]\r\n" + general);
        HostContext context(m_program);
        context.setHeadless(headless);
        context.LoadSettings();
        QCOMPARE(context.state().FileLog, fileLog);
    }

    void loadSettingsConversions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* tag, const char* key, const char* value, const char* field,
                            const char* expected) {
            QTest::newRow(tag) << QString::fromUtf8(key) << QString::fromUtf8(value)
                               << QString::fromUtf8(field) << QString::fromUtf8(expected);
        };
        row("sound on", "Sound", "1", "Sound", "1");
        row("startup 2 read as 2", "Startup", "2", "Startup", "2");
        row("flag half to even", "FileLog", "0.5", "FileLog", "0");
        row("flag 1.5", "CheckInBox", "1.5", "CheckInBox", "2");
        row("flag text", "SendFlags", "yes", "SendFlags", "0");
        row("flag leading number", "ExpSinc", "1 (on)", "ExpSinc", "1");
        row("port 0", "FtpPort", "0", "FtpPort", "21");
        row("port empty", "FtpPort", "", "FtpPort", "21");
        row("port abc", "FtpPort", "abc", "FtpPort", "21");
        row("port blank 2121", "FtpPort", " 2121", "FtpPort", "2121");
        row("port 0021", "FtpPort", "0021x", "FtpPort", "21");
        row("data port text", "FtpMinDataPort", "abc", "FtpMinDataPort", "0");
        row("data port", "FtpMaxDataPort", " 5100 ", "FtpMaxDataPort", "5100");
        row("path as read", "UsersPath", "  /srv/Agenti Users  ", "UsersPath", "/srv/Agenti Users");
        row("db path quoted", "DBPath", "\"{dir}/db\"", "DBPath", "{dir}/db");
        row("run file path", "RunFilePath", "/opt/office/import --all", "RunFilePath",
            "/opt/office/import --all");
        row("lan", "LanIP", "192.168.1.10", "LanIP", "192.168.1.10");
        row("wan", "WanIP", " 1.2.3.4", "WanIP", "1.2.3.4");
    }

    void loadSettingsConversions()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        value.replace(QStringLiteral("{dir}"), m_dir.path());
        expected.replace(QStringLiteral("{dir}"), m_dir.path());
        AgentsDatabase().Open(m_dir.path() + QStringLiteral("/db"), true); // a configured database must exist
        WriteIni("[general]\r\n" + key.toUtf8() + '=' + value.toUtf8() + "\r\n");
        HostContext context(m_program);
        context.LoadSettings();
        const HostState& s = context.state();
        const QHash<QString, QString> fields = {
            {QStringLiteral("Startup"), QString::number(s.Startup)},
            {QStringLiteral("Sound"), QString::number(s.Sound)},
            {QStringLiteral("FileLog"), QString::number(s.FileLog)},
            {QStringLiteral("CheckInBox"), QString::number(s.CheckInBox)},
            {QStringLiteral("SendFlags"), QString::number(s.SendFlags)},
            {QStringLiteral("ExpSinc"), QString::number(s.ExpSinc)},
            {QStringLiteral("FtpPort"), s.FtpPort},
            {QStringLiteral("FtpMinDataPort"), s.FtpMinDataPort},
            {QStringLiteral("FtpMaxDataPort"), s.FtpMaxDataPort},
            {QStringLiteral("UsersPath"), s.UsersPath},
            {QStringLiteral("DBPath"), s.DBPath},
            {QStringLiteral("RunFilePath"), s.RunFilePath},
            {QStringLiteral("LanIP"), s.LanIP},
            {QStringLiteral("WanIP"), s.WanIP},
        };
        QVERIFY(fields.contains(field));
        QCOMPARE(fields.value(field), expected);
    }

    void loadSettingsFullFile()
    {
        WriteIni("[General]\r\nStartup=1\r\nMinimized=1\r\nSound=1\r\nFileLog=1\r\nRunFile=1\r\n"
                 "RunFilePath=/opt/x\r\nCheckInBox=1\r\nCheckLckUser=1\r\nSendFlags=1\r\nExpSinc=1\r\n"
                 "FtpPort=2121\r\nFtpMinDataPort=5000\r\nFtpMaxDataPort=5100\r\nLanIP=10.0.0.1\r\n"
                 "WanIP=5.6.7.8\r\nUsersPath=/srv/u\r\nDBPath=" +
                 m_program.toUtf8() + "\r\n");
        HostContext context(m_program);
        context.LoadSettings();
        const HostState& s = context.state();
        for (const int flag : {s.Startup, s.Minimized, s.Sound, s.FileLog, s.RunFile, s.CheckInBox,
                               s.CheckLckUser, s.SendFlags, s.ExpSinc})
            QCOMPARE(flag, 1);
        QCOMPARE((QStringList{s.RunFilePath, s.FtpPort, s.FtpMinDataPort, s.FtpMaxDataPort, s.LanIP, s.WanIP,
                              s.UsersPath, s.DBPath}),
                 (QStringList{QStringLiteral("/opt/x"), QStringLiteral("2121"), QStringLiteral("5000"),
                              QStringLiteral("5100"), QStringLiteral("10.0.0.1"), QStringLiteral("5.6.7.8"),
                              QStringLiteral("/srv/u"), m_program}));
    }

    void defaultDatabaseIsCreatedConfiguredOneMustExist()
    {
        {
            HostContext context(m_program);
            context.LoadSettings();
            QVERIFY(context.agents().IsOpen());
            QVERIFY(QFileInfo(m_program + QStringLiteral("/Users.mdb")).isFile());
        }
        const QString configured = m_dir.path() + QStringLiteral("/shared db");
        QDir().mkpath(configured);
        WriteIni("[General]\r\nDBPath=" + configured.toUtf8() + "\r\n");
        HostContext context(m_program);
        try {
            context.LoadSettings();
            QFAIL("a configured folder without Users.mdb must fail");
        } catch (const ObjectError& e) {
            QVERIFY2(e.description().contains(configured + QStringLiteral("/Users.mdb")),
                     qPrintable(e.description()));
        }
        QVERIFY(!QFileInfo::exists(configured + QStringLiteral("/Users.mdb")));
    }

    void loadMessageUsers_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no file") << QByteArray() << QStringList();
        QTest::newRow("two") << QByteArray("[Messages]\r\nUser0=UFFICIO1\r\nUser1=UFFICIO2\r\n")
                             << QStringList{QStringLiteral("UFFICIO1"), QStringLiteral("UFFICIO2")};
        QTest::newRow("gap hides the rest")
            << QByteArray("[Messages]\nUser0=A\nUser2=B\n") << QStringList{QStringLiteral("A")};
        QTest::newRow("empty first") << QByteArray("[Messages]\nUser0=\nUser1=B\n") << QStringList();
        QTest::newRow("leading zero is another key")
            << QByteArray("[Messages]\nUser0=A\nUser01=B\n") << QStringList{QStringLiteral("A")};
    }

    void loadMessageUsers()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        if (!file.isEmpty())
            WriteIni(file);
        HostContext context(m_program);
        context.messageRecipients() = {QStringLiteral("old")};
        context.LoadMessageUsers();
        QCOMPARE(context.messageRecipients(), expected);
    }

    void generalDate_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("expected");
        QTest::newRow("italian") << QLocale(QLocale::Italian, QLocale::Italy) << kEvening
                                 << QStringLiteral("05/12/2026 18:04:12");
        QTest::newRow("swiss italian") << QLocale(QLocale::Italian, QLocale::Switzerland) << kEvening
                                       << QStringLiteral("05/12/2026 18:04:12");
        QTest::newRow("no locale") << QLocale::c() << kEvening << QStringLiteral("05/12/2026 18:04:12");
        QTest::newRow("morning") << QLocale::c() << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))
                                 << QStringLiteral("02/01/2026 03:04:05");
        QTest::newRow("midnight has no time")
            << QLocale::c() << QDateTime(QDate(2026, 12, 5), QTime(0, 0, 0)) << QStringLiteral("05/12/2026");
        QTest::newRow("one second past midnight")
            << QLocale::c() << QDateTime(QDate(2026, 12, 5), QTime(0, 0, 1))
            << QStringLiteral("05/12/2026 00:00:01");
        QTest::newRow("us english") << QLocale(QLocale::English, QLocale::UnitedStates) << kEvening
                                    << QStringLiteral("12/5/2026 6:04:12 PM");
        QTest::newRow("german") << QLocale(QLocale::German, QLocale::Germany) << kEvening
                                << QStringLiteral("05.12.2026 18:04:12");
    }

    void generalDate()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, when);
        QFETCH(QString, expected);
        QString text = GeneralDate(locale).Text(when);
        if (locale.language() == QLocale::English) // CLDR versions differ in the blank before PM
            text.replace(QChar(0x202F), u' ');
        QCOMPARE(text, expected);
    }

    void logLineToListAndFile()
    {
        HostContext context(m_program);
        context.setClock([] { return kEvening; });
        context.setLocale(QLocale::c());
        context.LogLine(QStringLiteral("FTP fermato"));
        QVERIFY(!QFile::exists(context.logFilePath())); // FileLog off
        context.state().FileLog = 1;
        context.LogLine(QString());
        context.LogLine(QStringLiteral("Connessione di Città"));
        QCOMPARE(context.logFilePath(), m_program + QStringLiteral("/Velmaris.txt"));
        QCOMPARE(context.logLines(),
                 (QStringList{QStringLiteral("05/12/2026 18:04:12: FTP fermato"),
                              QStringLiteral("05/12/2026 18:04:12: "),
                              QStringLiteral("05/12/2026 18:04:12: Connessione di Città")}));
        QCOMPARE(ReadBytes(context.logFilePath()),
                 QByteArray("05/12/2026 18:04:12: \r\n05/12/2026 18:04:12: Connessione di Citt\xc3\xa0\r\n"));

        // A second host using the same folder appends to the same file.
        HostContext other(m_program);
        other.setClock([] { return kEvening; });
        other.setLocale(QLocale::c());
        other.state().FileLog = 1;
        other.LogLine(QStringLiteral("x"));
        QVERIFY(ReadBytes(context.logFilePath())
                    .endsWith(": Connessione di Citt\xc3\xa0\r\n05/12/2026 18:04:12: x\r\n"));
    }

    void deviceTextCannotForgeALogLine()
    {
        HostContext context(m_program);
        context.setClock([] { return kEvening; });
        context.setLocale(QLocale::c());
        context.state().FileLog = 1;
        context.LogLine(QStringLiteral("Errore A01: x.txt\r\n05/12/2026 18:00:00: Autenticato B02\nfine\t."));
        QCOMPARE(context.logLines(),
                 QStringList{QStringLiteral("05/12/2026 18:04:12: Errore A01: x.txt 05/12/2026 18:00:00: "
                                            "Autenticato B02 fine .")});
        QCOMPARE(ReadBytes(context.logFilePath()).count("\n"), 1);
    }

    void unwritableLogFileNeverFailsTheCaller()
    {
        HostContext context(m_program);
        context.setClock([] { return kEvening; });
        context.setLocale(QLocale::c());
        context.state().FileLog = 1;
        QVERIFY(QDir().mkpath(context.logFilePath())); // a folder where the file should be
        context.LogLine(QStringLiteral("uno"));
        context.LogLine(QStringLiteral("due"));
        QStringList lines = context.logLines();
        QCOMPARE(lines.size(), 4); // both lines and one notice of the failure, with its detail
        QCOMPARE(lines[0], QStringLiteral("05/12/2026 18:04:12: uno"));
        QCOMPARE(lines[1],
                 QStringLiteral("05/12/2026 18:04:12: Impossibile scrivere il file di log ") +
                     context.logFilePath() +
                     QStringLiteral(" (al suo posto c'è una cartella): si riprova alla riga successiva; "
                                    "si può spegnere con \"Crea File Log\" in Settings"));
        QVERIFY2(lines[2].startsWith(QStringLiteral("05/12/2026 18:04:12: Dettaglio: ")),
                 qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("05/12/2026 18:04:12: due"));

        // Writable again: the next line reaches the file, and a later failure is reported again.
        QVERIFY(QDir().rmdir(context.logFilePath()));
        context.LogLine(QStringLiteral("tre"));
        QCOMPARE(ReadBytes(context.logFilePath()), QByteArray("05/12/2026 18:04:12: tre\r\n"));
        QVERIFY(QFile::remove(context.logFilePath()));
        QVERIFY(QDir().mkpath(context.logFilePath()));
        context.LogLine(QStringLiteral("quattro"));
        lines = context.logLines();
        QVERIFY(lines.at(lines.size() - 2).contains(QStringLiteral("Impossibile scrivere il file di log")));
    }

    void linesFromWorkerThreadsReachTheList()
    {
        HostContext context(m_program);
        context.setClock([] { return kEvening; });
        context.setLocale(QLocale::c());
        QSignalSpy raised(&context, &HostContext::alertRaised);
        std::unique_ptr<QThread> worker(QThread::create([&] {
            context.LogLine(QStringLiteral("dal thread"));
            context.TrayAlert(QStringLiteral("allarme dal thread"));
        }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QTRY_COMPARE(context.logLines(),
                     (QStringList{QStringLiteral("05/12/2026 18:04:12: dal thread"),
                                  QStringLiteral("05/12/2026 18:04:12: allarme dal thread")}));
        QCOMPARE(raised.size(), 1);
    }

    void trayAlertLogsWholeTextAndCutsTheBalloon()
    {
        HostContext context(m_program);
        QSignalSpy raised(&context, &HostContext::alertRaised);
        const QString text = QString(250, u'a') + QString(50, u'b');
        context.TrayAlert(text);
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.first().first().toString(), text);
        QCOMPARE(context.AlertText(), text);
        QVERIFY(context.logLines().last().endsWith(QStringLiteral(": ") + text));
        QCOMPARE(HostContext::BalloonText(text), QString(250, u'a') + QString(5, u'b'));
        QCOMPARE(HostContext::BalloonText(QStringLiteral("Impossibile creare UsersPath")),
                 QStringLiteral("Impossibile creare UsersPath"));
    }
};

QTEST_GUILESS_MAIN(tst_HostContext)
#include "tst_HostContext.moc"
