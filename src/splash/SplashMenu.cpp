#include "splash/SplashMenu.h"

#include "hostgui/frmMain.h"
#include "splash/frmSplash.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <memory>

namespace SplashMenu {

void Install(frmMain& main)
{
    QAction* item = main.mnuOptions()->addAction(QStringLiteral("&?"));
    item->setObjectName(QStringLiteral("mnuSplash"));
    // The window deletes itself on closing, so the pointer tells whether it is still open.
    auto splash = std::make_shared<QPointer<frmSplash>>();
    QObject::connect(item, &QAction::triggered, &main, [&main, splash] {
        if (splash->isNull()) {
            *splash = new frmSplash(&main);
            (*splash)->show();
        }
        (*splash)->raise();
        (*splash)->activateWindow();
    });
}

} // namespace SplashMenu
