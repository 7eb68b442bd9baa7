#include "connections/ConnectionsWindow.h"
#include "host/Host.h"
#include "host/TerminationSignal.h"
#include "host/frmMain.h"
#include "splash/SplashMenu.h"
#include "sync/SyncMenus.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmaris"));
    QApplication::setApplicationName(QStringLiteral("Velmaris"));
    // The window hides into the tray; only "Esci" or closing the window ends the host.
    QApplication::setQuitOnLastWindowClosed(false);

    Host host;
    switch (host.Start()) {
    case Host::StartResult::AlreadyRunning:
        return 0;
    case Host::StartResult::Failed:
        return 1;
    case Host::StartResult::Running:
        break;
    }
    SyncMenus::Install(*host.mainWindow(), host.context());
    SplashMenu::Install(*host.mainWindow());
    ConnectionsWindow::Install(*host.mainWindow(), host.context(), *host.ftpService());
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::requested, host.mainWindow(), &QWidget::close);
    return QApplication::exec();
}
