#include "hostgui/Host.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Starts the real executable, headless, with a temporary profile.
class tst_Startup final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path() + QStringLiteral("/home"));
        env.remove(QStringLiteral("USERPROFILE"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    void WriteIni(const QByteArray& text)
    {
        QFile file(m_dir.path() + QStringLiteral("/home/Velmaris.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The FTP service stays on 127.0.0.1 and its WAN lookup asks a closed local port.
        QByteArray local = text;
        local.replace("[General]\r\n",
                      "[General]\r\nFtpBindIP=127.0.0.1\r\nWanIPUrl=http://127.0.0.1:9/\r\n");
        file.write(local);
    }

    void Start(QProcess& process)
    {
        // A copy of its own, so the default database and log of this run stay in the temporary
        // folder and no leftover beside the built executable changes the outcome.
        const QString program = m_dir.path() + QStringLiteral("/prog/velmaris");
        if (!QFileInfo::exists(program)) {
            QDir().mkpath(QFileInfo(program).absolutePath());
            QVERIFY(QFile::copy(QStringLiteral(VELMARIS_EXECUTABLE), program));
        }
        process.setProcessEnvironment(Environment());
        process.setProgram(program);
        process.start();
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const char* folder : {"home", "config", "data", "run", "prog"})
            QDir(m_dir.path() + u'/' + QString::fromLatin1(folder)).removeRecursively();
        for (const char* folder : {"home", "config", "data", "run"})
            QDir().mkpath(m_dir.path() + u'/' + QString::fromLatin1(folder));
        QFile::setPermissions(m_dir.path() + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void secondInstanceShowsTheFirstAndEnds()
    {
        const QString users = m_dir.path() + QStringLiteral("/home/Agenti");
        WriteIni("[General]\r\nUsersPath=" + users.toUtf8() + "\r\n");
        QProcess first;
        Start(first);
        // The running host has made its mailbox root once start-up is through.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(users + QStringLiteral("/Images")).isDir(), 20000);
        QCOMPARE(first.state(), QProcess::Running);
        // A host that has run for hours still holds its lock.
        QFile lock(m_dir.path() + QStringLiteral("/run/velmaris.lock"));
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600),
                                 QFileDevice::FileModificationTime));
        lock.close();

        QProcess second;
        Start(second);
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardError().contains("Velmaris:"), false);
        QVERIFY(QString::fromUtf8(second.readAllStandardOutput())
                    .contains(QStringLiteral("finestra è in primo piano")));
        QCOMPARE(first.state(), QProcess::Running);

        // Stopped by the system, the host still shuts down in order: the placement is saved.
        first.terminate();
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QFile placement(m_dir.path() + QStringLiteral("/config/Velmaris/Velmaris.conf"));
        QVERIFY(placement.open(QIODevice::ReadOnly));
        const QByteArray stored = placement.readAll();
        QVERIFY2(stored.contains("[Init]") && stored.contains("WindowWidth="), stored.constData());
    }

    void failedStartUpEndsWithAClearMessage_data()
    {
        QTest::addColumn<QByteArray>("database"); // the contents of Users.mdb, null for none
        QTest::newRow("configured folder without Users.mdb") << QByteArray();
        QTest::newRow("Users.mdb that is no database") << QByteArray("this is not a database\n");
    }

    void failedStartUpEndsWithAClearMessage()
    {
        QFETCH(QByteArray, database);
        const QString folder = m_dir.path() + QStringLiteral("/home/Archivio Agenti");
        QDir().mkpath(folder);
        if (!database.isNull()) {
            QFile file(folder + QStringLiteral("/Users.mdb"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(database);
        }
        WriteIni("[General]\r\nDBPath=" + folder.toUtf8() + "\r\n");
        QProcess host;
        Start(host);
        QVERIFY(host.waitForFinished(20000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 1);
        const QString error = QString::fromUtf8(host.readAllStandardError());
        QVERIFY2(error.contains(folder + QStringLiteral("/Users.mdb")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_Startup.moc"
