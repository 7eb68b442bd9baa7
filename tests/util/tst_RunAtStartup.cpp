#include "util/RunAtStartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_RunAtStartup final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

    static QString ReadEntry(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void init()
    {
        QVERIFY(m_config.isValid());
        QDir(m_config.path()).removeRecursively();
        QDir().mkpath(m_config.path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path() + QStringLiteral("/cfg dir")));
    }

    void registerWritesOneEntryAndUnregisterRemovesIt()
    {
        const QString entry = AutostartEntryPath(QStringLiteral("velmaris"));
        QCOMPARE(entry, m_config.path() + QStringLiteral("/cfg dir/autostart/velmaris.desktop"));

        SetRunAtStartup(QStringLiteral("velmaris"), QStringLiteral("/opt/My Programs/Velmaris"), true);
        SetRunAtStartup(QStringLiteral("velmaris"), QStringLiteral("/opt/My Programs/Velmaris"), true);
        QCOMPARE(QDir(QFileInfo(entry).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("velmaris.desktop")});
        const QString text = ReadEntry(entry);
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
        QVERIFY(text.contains(QStringLiteral("\nExec=\"/opt/My Programs/Velmaris/velmaris\"\n")));
        // Once the program is gone the desktop passes the entry over.
        QVERIFY(text.contains(QStringLiteral("\nTryExec=/opt/My Programs/Velmaris/velmaris\n")));
        QVERIFY(text.contains(u"\nStartupWMClass=" + QCoreApplication::applicationName() + u'\n'));

        SetRunAtStartup(QStringLiteral("velmaris"), QStringLiteral("/opt/My Programs/Velmaris"), false);
        QVERIFY(!QFile::exists(entry));
        // Unregistering again, with nothing there, changes nothing and does not fail.
        SetRunAtStartup(QStringLiteral("velmaris"), QStringLiteral("/opt/My Programs/Velmaris"), false);
        QVERIFY(!QFile::exists(entry));
    }

    void unwritableConfigIsIgnored()
    {
        // autostart exists as a file: the entry cannot be made, and nothing is thrown.
        const QString autostart = m_config.path() + QStringLiteral("/cfg dir/autostart");
        QDir().mkpath(QFileInfo(autostart).absolutePath());
        QFile blocker(autostart);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SetRunAtStartup(QStringLiteral("velmaris"), QStringLiteral("/opt"), true);
        QVERIFY(QFileInfo(autostart).isFile());
    }

    void execArgument_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks") << QStringLiteral("/a b/velmaris") << QStringLiteral("\"/a b/velmaris\"");
        QTest::newRow("percent") << QStringLiteral("/100%/v") << QStringLiteral("\"/100%%/v\"");
        QTest::newRow("dollar and quote")
            << QStringLiteral("/x$y\"z/v") << QStringLiteral("\"/x\\\\$y\\\\\"z/v\"");
        QTest::newRow("backslash") << QStringLiteral("/a\\b/v") << QStringLiteral("\"/a\\\\\\\\b/v\"");
    }

    void execArgument()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QCOMPARE(DesktopExecArgument(program), expected);
    }
};

QTEST_APPLESS_MAIN(tst_RunAtStartup)
#include "tst_RunAtStartup.moc"
