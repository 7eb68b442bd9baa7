// The tray icon on a real X server (Xvfb) whose tray comes and goes, as a desktop panel does when
// the host starts before it or the panel restarts. TrayStandIn plays the panel's tray.
#include "host/HostContext.h"
#include "hostgui/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The tray stand-in as a process, with what it has printed so far.
struct Tray
{
    QProcess process;
    QByteArray output;

    bool Said(const char* line)
    {
        output += process.readAllStandardOutput();
        return output.contains(line);
    }
};

} // namespace

class tst_TrayDocking final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_program;

    // The tray appears; returns once it owns the tray selection.
    static void StartTray(Tray& tray)
    {
        tray.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tray.process.start(QStringLiteral(VELMARIS_TRAY_STANDIN), {QStringLiteral("60")});
        QVERIFY(tray.process.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(tray.Said("ready") || tray.process.state() != QProcess::Running, 10000);
        QCOMPARE(tray.process.state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

    // The tray goes away, as a panel that ends or restarts.
    static void StopTray(Tray& tray)
    {
        tray.process.terminate();
        QVERIFY(tray.process.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString home = m_dir.path() + QStringLiteral("/home");
        m_program = m_dir.path() + QStringLiteral("/program");
        const QString runtime = m_dir.path() + QStringLiteral("/run");
        for (const QString& folder : {home, m_program, runtime})
            QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("USERPROFILE");
        QFile ini(home + QStringLiteral("/Velmaris.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\r\nMinimized=1\r\n");
        QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(), "the X server must start without a tray");
    }

    // Started at logon before the panel: minimised in the task bar, then the tray comes, the icon
    // is in it and the window goes into the tray, as the settings ask; minimising hides it again.
    void iconDocksWhenTheTrayComesLater()
    {
        HostContext context(m_program);
        frmMain window(context);
        window.Form_Load();
        window.ShowAfterLoad();
        QVERIFY(window.isVisible());
        QVERIFY(window.isMinimized());

        Tray tray;
        StartTray(tray);
        QTRY_VERIFY_WITH_TIMEOUT(tray.Said("docked"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);

        window.Restore();
        QVERIFY(window.isVisible());
        window.showMinimized();
        QTRY_VERIFY(!window.isVisible());
        window.Restore();
        QVERIFY(window.isVisible());
        StopTray(tray);
        window.Form_Unload();
    }

    // The panel ends while the host runs: the window comes back to the task bar rather than stay
    // hidden where nothing can bring it back, and minimising keeps it there; when the panel is
    // back, the icon docks again and the minimised window goes into the tray.
    void windowStaysReachableWhileTheTrayIsGone()
    {
        Tray tray;
        StartTray(tray);
        HostContext context(m_program);
        frmMain window(context);
        window.Form_Load();
        window.ShowAfterLoad();
        QTRY_VERIFY_WITH_TIMEOUT(tray.Said("docked"), 10000);
        QVERIFY(!window.isVisible()); // started in the tray

        StopTray(tray);
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 10000);
        QVERIFY(window.isMinimized());
        window.Restore();
        window.showMinimized();
        // A hiding into a tray would come in the next turn of the event loop.
        QCoreApplication::processEvents();
        QVERIFY(window.isVisible());
        QVERIFY(window.isMinimized());

        Tray again;
        StartTray(again);
        QTRY_VERIFY_WITH_TIMEOUT(again.Said("docked"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);
        window.Restore();
        StopTray(again);
        window.Form_Unload();
    }
};

QTEST_MAIN(tst_TrayDocking)
#include "tst_TrayDocking.moc"
