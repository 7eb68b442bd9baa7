// Renders the main window, the editors and the synchronisation window into PNG files, with a
// small made-up set of agents, so the documentation shows what the operator sees.
#include "agents/AgentsDatabase.h"
#include "flags/frmFlags.h"
#include "host/HostContext.h"
#include "host/frmMain.h"
#include "settings/frmSettings.h"
#include "splash/frmSplash.h"
#include "sync/SyncMenus.h"
#include "sync/frmSync.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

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
    Write(
        home + QStringLiteral("/Velmaris.ini"),
        QStringLiteral("[General]\r\nSound=1\r\nFileLog=0\r\nCheckInBox=1\r\nSendFlags=1\r\nFtpPort=2121\r\n"
                       "FtpMinDataPort=5000\r\nFtpMaxDataPort=5100\r\nLanIP=192.168.1.10\r\nUsersPath=%"
                       "1\r\nDBPath=%2\r\n"
                       "[Messages]\r\nUser0=UFFICIO1\r\nUser1=UFFICIO2\r\n")
            .arg(users, dir.path())
            .toUtf8());
    {
        AgentsDatabase agents;
        agents.Open(dir.path(), true);
        agents.AddAgent(QStringLiteral("A01"), QStringLiteral("demo"), QStringLiteral("Mario Rossi"));
        agents.AddAgent(QStringLiteral("A02"), QStringLiteral("demo"), QStringLiteral("Lucia Bianchi"));
        agents.AddAgent(QStringLiteral("B07"), QStringLiteral("demo"), QStringLiteral("Giorgio Verdi"));
    }
    for (const char* file : {"A01/outbox/AGENTI.TXT", "A01/outbox/CLIENTI.TXT", "A01/outbox/ARTICOLI.TXT",
                             "A01/inbox/INCASSI.TXT", "Images/0001.jpg"})
        Write(users + u'/' + QString::fromLatin1(file), "demo");
    QDir().mkpath(users + QStringLiteral("/A01/temp"));
    for (const char* file : {"agent.txt", "OutBox/CLIENTI.TXT", "OutBox/DOCUMENTI.TXT"})
        Write(device + u'/' + QString::fromLatin1(file), QByteArray(file[0] == 'a' ? "A01" : "demo"));
    QDir().mkpath(device + QStringLiteral("/InBox"));
    QDir().mkpath(device + QStringLiteral("/Backup"));

    HostContext context(dir.path() + QStringLiteral("/program"));
    frmMain main(context);
    main.Form_Load();
    SyncMenus::Install(main, context);
    context.LogLine(QStringLiteral("FTP avviato su porta 2121"));
    context.LogLine(QStringLiteral("LAN IP 192.168.1.10"));
    context.LogLine(QStringLiteral("192.168.1.31 - Agente A01"));
    context.LogLine(QStringLiteral("Autenticato A01"));
    context.LogLine(QStringLiteral("Creazione pktPC.zip"));
    main.resize(760, 520);
    bool ok = Save(main, out, QStringLiteral("main"));

    frmSettings& settings = main.settingsWindow();
    context.LoadMessageUsers();
    settings.Form_Load();
    auto* tabs = settings.findChild<QTabWidget*>(QStringLiteral("sstSettings"));
    const char* tabNames[] = {"settings-generale", "settings-messaggi", "settings-ftpclient"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        ok = Save(settings, out, QString::fromLatin1(tabNames[i])) && ok;
    }
    settings.hide();

    frmFlags flags(
        QStringLiteral("1010110000") + QString(94, u'0'), [](const QString&) { return QString(); },
        QStringLiteral("Velmaris"));
    ok = Save(flags, out, QStringLiteral("flags")) && ok;
    flags.hide();

    main.menuItem(QStringLiteral("mnuSinc"))->trigger();
    auto* sync = main.findChild<frmSync*>();
    sync->sync().setRoots([device] { return QStringList{device}; });
    sync->findChild<QCheckBox*>(QStringLiteral("ChkImg"))->click();
    sync->findChild<QPushButton*>(QStringLiteral("Connetti"))->click();
    sync->findChild<QPushButton*>(QStringLiteral("Trasferisci"))->click();
    ok = Save(*sync, out, QStringLiteral("sync")) && ok;
    sync->hide();

    frmSplash splash;
    ok = Save(splash, out, QStringLiteral("splash")) && ok;
    return ok ? 0 : 1;
}
