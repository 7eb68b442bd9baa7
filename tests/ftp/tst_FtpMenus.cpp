#include "ftp/FtpMenus.h"
#include "ftp/FtpServerControl.h"
#include "ftp/FtpService.h"
#include "host/HostContext.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// The start/stop items of both menus: where they go and that their marks show the service state.
class tst_FtpMenus final : public QObject
{
    Q_OBJECT
private:
    static QStringList Names(const QMenu& menu)
    {
        QStringList names;
        const QList<QAction*> actions = menu.actions();
        for (const QAction* action : actions)
            names.append(action->objectName());
        return names;
    }

    static QString Marks(const QMenu& commands, const QMenu& tray)
    {
        QString marks;
        for (const char* name : {"mnuStartFTP", "mnuStopFTP"})
            marks += commands.findChild<QAction*>(QString::fromLatin1(name))->isChecked() ? u'1' : u'0';
        for (const char* name : {"mnuPopStartFTP", "mnuPopStopFTP"})
            marks += tray.findChild<QAction*>(QString::fromLatin1(name))->isChecked() ? u'1' : u'0';
        return marks;
    }

private slots:
    void itemsFollowTheService()
    {
        QTemporaryDir profile;
        qputenv("USERPROFILE", profile.path().toLocal8Bit());
        QFile ini(profile.path() + QStringLiteral("/Velmaris.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nFtpBindIP=127.0.0.1\nWanIPUrl=http://127.0.0.1:9/\n"); // the tray start always
                                                                                     // looks the address up
        ini.close();
        HostContext context(profile.path());
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        context.state().FtpPort = QString::number(probe.serverPort());
        context.state().WanIP = QStringLiteral("203.0.113.5"); // no lookup
        probe.close();

        FtpService service(context);
        service.CreateServer();
        QMenu commands;
        commands.addAction(QStringLiteral("Esci"))->setObjectName(QStringLiteral("mnuExit"));
        QMenu tray;
        tray.addAction(QStringLiteral("Restore"))->setObjectName(QStringLiteral("mnuPopRestore"));
        tray.addAction(QStringLiteral("Esci"))->setObjectName(QStringLiteral("mnuPopExit"));
        FtpMenus::Install(&commands, &tray, service);
        // The main window's tray menu has the separator in place already: it is not doubled.
        QMenu windowTray;
        windowTray.addAction(QStringLiteral("Restore"))->setObjectName(QStringLiteral("mnuPopRestore"));
        windowTray.addSeparator()->setObjectName(QStringLiteral("mnuPopSepFTP"));
        windowTray.addSeparator()->setObjectName(QStringLiteral("mnuPopSepSinc"));
        QMenu windowCommands;
        FtpMenus::Install(&windowCommands, &windowTray, service);
        QCOMPARE(Names(windowTray),
                 (QStringList{QStringLiteral("mnuPopRestore"), QStringLiteral("mnuPopSepFTP"),
                              QStringLiteral("mnuPopStartFTP"), QStringLiteral("mnuPopStopFTP"),
                              QStringLiteral("mnuPopSepSinc")}));

        QCOMPARE(Names(commands), (QStringList{QStringLiteral("mnuStartFTP"), QStringLiteral("mnuStopFTP"),
                                               QStringLiteral("mnuExit")}));
        QCOMPARE(Names(tray), (QStringList{QStringLiteral("mnuPopRestore"), QStringLiteral("mnuPopSepFTP"),
                                           QStringLiteral("mnuPopStartFTP"), QStringLiteral("mnuPopStopFTP"),
                                           QStringLiteral("mnuPopExit")}));
        QCOMPARE(commands.findChild<QAction*>(QStringLiteral("mnuStartFTP"))->text(),
                 QStringLiteral("Start FTP"));
        QCOMPARE(Marks(commands, tray), QStringLiteral("0000"));

        tray.findChild<QAction*>(QStringLiteral("mnuPopStartFTP"))->trigger();
        QCOMPARE(Marks(commands, tray), QStringLiteral("1010"));
        // Choosing a marked item changes nothing, not even its own mark.
        commands.findChild<QAction*>(QStringLiteral("mnuStartFTP"))->trigger();
        QCOMPARE(Marks(commands, tray), QStringLiteral("1010"));
        commands.findChild<QAction*>(QStringLiteral("mnuStopFTP"))->trigger();
        QCOMPARE(Marks(commands, tray), QStringLiteral("0101"));
        // A start from the timer shows on the menus as well.
        service.control().tmrFTPD_Timer();
        QCOMPARE(Marks(commands, tray), QStringLiteral("1010"));
        service.mnuStopFTP_Click();
    }
};

QTEST_MAIN(tst_FtpMenus)
#include "tst_FtpMenus.moc"
