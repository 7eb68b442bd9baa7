// Renders the main window, the editors, the synchronisation window and the connections window
// into PNG files, with a small made-up set of agents and a few devices connected on 127.0.0.1,
// so the documentation shows what the operator sees.
#include "EveningDevices.h"

#include "agents/AgentsDatabase.h"
#include "connections/ConnectionsWindow.h"
#include "connections/frmConnessioni.h"
#include "flags/frmFlags.h"
#include "ftp/FtpMenus.h"
#include "ftp/FtpService.h"
#include "ftpd/FtpServer.h"
#include "host/HostContext.h"
#include "hostgui/frmMain.h"
#include "settingsgui/frmSettings.h"
#include "splash/frmSplash.h"
#include "sync/SyncMenus.h"
#include "sync/frmSync.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

bool Save(QWidget& window, const QString& folder, const QString& name)
{
    window.show();
    QApplication::processEvents();
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
        return false;
    }
    std::printf("%s\n", qUtf8Printable(path));
    return true;
}

// 2121 when it is free, so the pictures show a likely port; otherwise any free one.
quint16 ScreenshotPort()
{
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, 2121))
        return 2121;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmaris_screenshots <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    const QString users = dir.path() + QStringLiteral("/Users");
    const QString device = dir.path() + QStringLiteral("/media/PALMARE");
    qputenv("USERPROFILE", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    const quint16 port = ScreenshotPort();
    // The service listens on 127.0.0.1 only and looks nothing up: every address is given.
    Write(home + QStringLiteral("/Velmaris.ini"),
          QStringLiteral("[General]\r\nSound=1\r\nFileLog=0\r\nCheckInBox=1\r\nSendFlags=1\r\nFtpPort=%3\r\n"
                         "FtpMinDataPort=5000\r\nFtpMaxDataPort=5100\r\nFtpBindIP=127.0.0.1\r\n"
                         "LanIP=192.168.1.10\r\nWanIP=203.0.113.10\r\n"
                         "WanIPUrl=http://127.0.0.1:9/\r\nUsersPath=%1\r\nDBPath=%2\r\n"
                         "[Messages]\r\nUser0=UFFICIO1\r\nUser1=UFFICIO2\r\n")
              .arg(users, dir.path())
              .arg(port)
              .toUtf8());
    {
        AgentsDatabase agents;
        agents.Open(dir.path(), true);
        agents.AddAgent(QStringLiteral("A01"), QStringLiteral("demo"), QStringLiteral("Mario Rossi"));
        agents.AddAgent(QStringLiteral("A02"), QStringLiteral("demo"), QStringLiteral("Lucia Bianchi"));
        agents.AddAgent(QStringLiteral("B07"), QStringLiteral("demo"), QStringLiteral("Giorgio Verdi"));
        agents.AddAgent(QStringLiteral("C03"), QStringLiteral("demo"), QStringLiteral("Anna Neri"));
        agents.AddAgent(QStringLiteral("C11"), QStringLiteral("demo"), QStringLiteral("Paolo Gialli"));
    }
    for (const char* file : {"A01/outbox/AGENTI.TXT", "A01/outbox/CLIENTI.TXT", "A01/outbox/ARTICOLI.TXT",
                             "A01/inbox/INCASSI.TXT", "Images/0001.jpg"})
        Write(users + u'/' + QString::fromLatin1(file), "demo");
    // A packet large enough to be seen on its way to the device.
    QByteArray listino(30 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(listino.data()), listino.size() / 4);
    Write(users + QStringLiteral("/B07/outbox/LISTINO.DAT"), listino);
    for (const char* folder :
         {"A01/temp", "B07/inbox", "B07/outbox", "B07/temp", "A02/inbox", "A02/outbox", "A02/temp",
          "C03/inbox", "C03/outbox", "C03/temp", "C11/inbox", "C11/outbox", "C11/temp"})
        QDir().mkpath(users + u'/' + QString::fromLatin1(folder));
    for (const char* file : {"agent.txt", "OutBox/CLIENTI.TXT", "OutBox/DOCUMENTI.TXT"})
        Write(device + u'/' + QString::fromLatin1(file), QByteArray(file[0] == 'a' ? "A01" : "demo"));
    QDir().mkpath(device + QStringLiteral("/InBox"));
    QDir().mkpath(device + QStringLiteral("/Backup"));

    HostContext context(dir.path() + QStringLiteral("/program"));
    frmMain main(context);
    FtpService ftp(context);
    main.setFtpService(&ftp);
    FtpMenus::Install(main.mnuCommands(), main.mPopupSys(), ftp);
    main.Form_Load();
    SyncMenus::Install(main, context);
    ConnectionsWindow::Install(main, context, ftp);

    // An evening so far: who came, when, and how it went.
    AgentHistory& history = context.agents().history();
    const QDateTime now = QDateTime::currentDateTime();
    history.RecordLogin(QStringLiteral("A01"), now.addSecs(-3 * 3600));
    history.RecordReceived(QStringLiteral("A01"),
                           {now.addSecs(-3 * 3600 + 20), QStringLiteral("dati.zip"), 64'870});
    history.RecordOutcome(QStringLiteral("A01"), AgentHistory::Outcome::OK, now.addSecs(-3 * 3600 + 30));
    history.RecordLogin(QStringLiteral("A02"), now.addDays(-3));
    history.RecordReceived(QStringLiteral("A02"), {now.addDays(-3), QStringLiteral("dati.zip"), 48'213});
    history.RecordOutcome(QStringLiteral("A02"), AgentHistory::Outcome::Interrotto, now.addDays(-3));
    history.RecordLogin(QStringLiteral("C03"), now.addSecs(-2 * 3600));
    history.RecordReceived(QStringLiteral("C03"),
                           {now.addSecs(-2 * 3600 + 40), QStringLiteral("dati.zip"), 91'540});
    history.RecordOutcome(QStringLiteral("C03"), AgentHistory::Outcome::Recupero,
                          now.addSecs(-2 * 3600 + 60));
    history.RecordOutcome(QStringLiteral("B07"), AgentHistory::Outcome::Errore, now.addSecs(-25 * 60));

    EveningDevices devices;
    devices.Start(port, EveningDevices::Kind::Downloading, QStringLiteral("B07"), QStringLiteral("demo"));
    devices.Start(port, EveningDevices::Kind::Uploading, QStringLiteral("C11"), QStringLiteral("demo"));
    devices.Start(port, EveningDevices::Kind::Idle, QStringLiteral("C03"), QStringLiteral("demo"));
    devices.Start(port, EveningDevices::Kind::NotLoggedIn, QString(), QString());
    main.MenuItem(QStringLiteral("mnuConnessioni"))->trigger();
    auto* connections = main.findChild<frmConnessioni*>();
    connections->resize(940, 220);
    Wait(2500);
    bool ok = Save(*connections, out, QStringLiteral("connessioni"));
    connections->hide();

    main.resize(900, 560);
    bool mainOk = Save(main, out, QStringLiteral("main"));
    ok = mainOk && ok;

    frmSettings& settings = main.settingsWindow();
    context.LoadMessageUsers();
    settings.Form_Load();
    auto* tabs = settings.findChild<QTabWidget*>(QStringLiteral("sstSettings"));
    const char* tabNames[] = {"settings-generale", "settings-messaggi", "settings-ftpclient",
                              "settings-sicurezza"};
    for (int i = 0; i < std::min<int>(tabs->count(), std::size(tabNames)); ++i) {
        tabs->setCurrentIndex(i);
        ok = Save(settings, out, QString::fromLatin1(tabNames[i])) && ok;
    }
    settings.hide();

    frmFlags flags(
        QStringLiteral("1010110000") + QString(94, u'0'), [](const QString&) { return QString(); },
        QStringLiteral("Velmaris"));
    ok = Save(flags, out, QStringLiteral("flags")) && ok;
    flags.hide();

    main.MenuItem(QStringLiteral("mnuSinc"))->trigger();
    auto* sync = main.findChild<frmSync*>();
    sync->sync().setRoots([device] { return QStringList{device}; });
    sync->findChild<QCheckBox*>(QStringLiteral("ChkImg"))->click();
    sync->findChild<QPushButton*>(QStringLiteral("Connetti"))->click();
    sync->findChild<QPushButton*>(QStringLiteral("Trasferisci"))->click();
    ok = Save(*sync, out, QStringLiteral("sync")) && ok;
    sync->hide();

    frmSplash splash;
    ok = Save(splash, out, QStringLiteral("splash")) && ok;
    ftp.mnuStopFTP_Click();
    return ok ? 0 : 1;
}
