#include "connections/ConnectionsWindow.h"

#include "connections/HostStatusBar.h"
#include "connections/frmConnessioni.h"
#include "ftp/FtpService.h"
#include "host/Guarded.h"
#include "hostgui/frmMain.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>

namespace ConnectionsWindow {

void Install(frmMain& main, HostContext& context, FtpService& service)
{
    auto open = [&main, &context, &service] {
        RunGuarded(context, "mnuConnessioni_Click", [&] {
            auto* window = main.findChild<frmConnessioni*>();
            if (!window)
                window = new frmConnessioni(service.connections(), &main);
            window->show();
            window->raise();
            window->activateWindow();
        });
    };
    auto* item = new QAction(QStringLiteral("Connessioni"), main.mnuOptions());
    item->setObjectName(QStringLiteral("mnuConnessioni"));
    main.mnuOptions()->insertAction(main.MenuItem(QStringLiteral("mnuSplash")), item);
    QObject::connect(item, &QAction::triggered, &main, open);

    auto* popItem = new QAction(QStringLiteral("Connessioni"), main.mPopupSys());
    popItem->setObjectName(QStringLiteral("mnuPopConnessioni"));
    main.mPopupSys()->insertAction(main.MenuItem(QStringLiteral("mnuPopSepEsci")), popItem);
    QObject::connect(popItem, &QAction::triggered, &main, open);

    new HostStatusBar(*main.statusBar(), main.trayIcon(), context, service);
}

} // namespace ConnectionsWindow
