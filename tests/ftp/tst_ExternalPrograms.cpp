#include "ftp/NotifyRecipients.h"
#include "ftp/ProgramCommandLine.h"
#include "ftp/ShellAndWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The outside programs the host runs, played by small shell scripts that record their
// arguments one per line.
class tst_ExternalPrograms final : public QObject
{
    Q_OBJECT
private:
    // The watch shortened from its second, so the tests spend no time waiting between looks.
    static constexpr int WatchMs = 50;

    QTemporaryDir m_dir;
    QByteArray m_savedPath;

    QString WriteRecorder(const QString& name, const QString& record, const QString& extra = QString())
    {
        const QString path = m_dir.path() + u'/' + name;
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            qFatal("cannot write the script");
        // One line per run, written at once, so parallel runs do not mix their arguments.
        const QString text =
            QStringLiteral("#!/bin/sh\nline=$(printf '%s|' \"$@\")\nprintf '%s\\n' \"$line\" >> '") + record +
            QStringLiteral("'\n") + extra + u'\n';
        script.write(text.toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // The runs recorded, each as its arguments followed by "|", sorted.
    QStringList Recorded(const QString& record)
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList runs = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        runs.sort();
        return runs;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_savedPath = qgetenv("PATH");
    }
    void cleanup() { qputenv("PATH", m_savedPath); }

    // A stand-in that runs until the test creates the gate file (30 s at most).
    static QString UntilGate(const QString& gate)
    {
        return QStringLiteral("i=0; while [ ! -e '%1' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done")
            .arg(gate);
    }

    static void Open(const QString& gate)
    {
        QFile file(gate);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void programGetsLoginNameAsOneArgument()
    {
        const QString record = m_dir.path() + QStringLiteral("/program.txt");
        const QString gate = m_dir.path() + QStringLiteral("/program gate");
        const QString program = WriteRecorder(QStringLiteral("office program"), record, UntilGate(gate));
        auto request = std::make_shared<ShellRequest>();
        request->Program = program;
        const QString hostile = QStringLiteral("A01/OUT; touch \"$HOME/pwned\" `id` $(id)");
        request->Arguments = {hostile};

        bool done = false;
        QString error = QStringLiteral("not called");
        ShellAndWait(
            request, this,
            [&](const QString& startError) {
                done = true;
                error = startError;
            },
            WatchMs);
        QVERIFY(request->Running);
        QTRY_COMPARE(Recorded(record), QStringList{hostile + u'|'});
        // Running until the gate opens, while the event loop goes on.
        QTest::qWait(3 * WatchMs);
        QVERIFY(!done);
        QVERIFY(request->Running);

        Open(gate);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(error.isEmpty());
        QVERIFY(!request->Running);
        QVERIFY(request->Elapsed >= 3 * WatchMs);
    }

    void programOutlivesItsWatcher()
    {
        const QString finished = m_dir.path() + QStringLiteral("/finished");
        const QString gate = m_dir.path() + QStringLiteral("/run gate");
        const QString record = m_dir.path() + QStringLiteral("/run.txt");
        const QString program =
            WriteRecorder(QStringLiteral("import run"), record,
                          UntilGate(gate) + QStringLiteral("\ntouch '") + finished + u'\'');
        auto request = std::make_shared<ShellRequest>();
        request->Program = program;
        bool done = false;
        {
            // As at the host's end: whatever watched the program goes away while it runs.
            QObject watcher;
            ShellAndWait(
                request, &watcher, [&](const QString&) { done = true; }, WatchMs);
            QTRY_COMPARE(Recorded(record).size(), 1);
        }
        Open(gate);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(finished), 10000);
        // Nothing tells of a call that never comes: a few looks at the ended program must pass.
        QTest::qWait(4 * WatchMs);
        QVERIFY(!done);
    }

    void programThatCannotStartFinishesWithReason()
    {
        auto request = std::make_shared<ShellRequest>();
        request->Program = m_dir.path() + QStringLiteral("/missing program");
        bool done = false;
        QString error;
        ShellAndWait(request, this, [&](const QString& startError) {
            done = true;
            error = startError;
        });
        QTRY_VERIFY(done);
        QVERIFY(!error.isEmpty());
        QVERIFY(!request->Running);
    }

    // The office program's setting as a command line; %D stands for a folder where
    // "Ufficio Dati/importa" exists.
    void officeCommandLine_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("program with options")
            << "/opt/ufficio/importa --automatico -v"
            << "/opt/ufficio/importa" << QStringList{QStringLiteral("--automatico"), QStringLiteral("-v")};
        QTest::newRow("quoted path with a blank, quoted option")
            << "\"%D/Ufficio Dati/importa\"  --cartella \"Dati 2027\""
            << "%D/Ufficio Dati/importa"
            << QStringList{QStringLiteral("--cartella"), QStringLiteral("Dati 2027")};
        QTest::newRow("existing path with a blank, unquoted") << "%D/Ufficio Dati/importa"
                                                              << "%D/Ufficio Dati/importa" << QStringList{};
        QTest::newRow("missing path with a blank, unquoted")
            << "%D/Ufficio Altro/importa"
            << "%D/Ufficio" << QStringList{QStringLiteral("Altro/importa")};
        QTest::newRow("three quotes for one") << "importa \"\"\"Rossi\"\"\""
                                              << "importa" << QStringList{QStringLiteral("\"Rossi\"")};
        QTest::newRow("blank") << "  "
                               << "" << QStringList{};
    }
    void officeCommandLine()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Ufficio Dati")));
        WriteRecorder(QStringLiteral("Ufficio Dati/importa"), m_dir.path() + QStringLiteral("/importa.txt"));
        const ProgramCommandLine parsed =
            ProgramCommandLine::Parse(commandLine.replace(QStringLiteral("%D"), m_dir.path()));
        QCOMPARE(parsed.program, program.replace(QStringLiteral("%D"), m_dir.path()));
        QCOMPARE(parsed.arguments, arguments);
    }

    void recipients_data()
    {
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QStringList>("recorded");
        const QString message = QStringLiteral("Ricevuto d \"1\".zip da A01|");
        QTest::newRow("two") << QStringList{QStringLiteral("ufficio"), QStringLiteral("pc 2")}
                             << QStringList{QStringLiteral("/u:pc 2|") + message,
                                            QStringLiteral("/u:ufficio|") + message};
        QTest::newRow("second empty")
            << QStringList{QStringLiteral("ufficio"), QString(), QStringLiteral("late")}
            << QStringList{QStringLiteral("/u:ufficio|") + message};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void recipients()
    {
        QFETCH(QStringList, recipients);
        QFETCH(QStringList, recorded);
        const QString record =
            m_dir.path() + QStringLiteral("/sent-") + QString::fromLatin1(QTest::currentDataTag());
        WriteRecorder(QStringLiteral("sent"), record);
        qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_savedPath);

        NotifyRecipients(recipients, QStringLiteral("Ricevuto d \"1\".zip da A01"));
        // The messenger is not waited for.
        QTRY_COMPARE(Recorded(record), recorded);
        // Nothing tells of a run that never comes: one started with the others would be seen by now.
        QTest::qWait(300);
        QCOMPARE(Recorded(record), recorded);
    }

    void missingMessengerEndsTheLoop()
    {
        qputenv("PATH", m_dir.path().toLocal8Bit() + "/nothing-here");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, NotifyRecipients({QStringLiteral("ufficio")},
                                                                      QStringLiteral("Ricevuto x da A")));
    }
};

QTEST_GUILESS_MAIN(tst_ExternalPrograms)
#include "tst_ExternalPrograms.moc"
