#include "sync/SyncMenus.h"

#include "agents/AgentsTableModel.h"
#include "agents/DBGrid1.h"
#include "host/Guarded.h"
#include "hostgui/frmMain.h"
#include "sync/frmSync.h"

#include <QAction>
#include <QMenu>

namespace SyncMenus {

namespace {

QAction* InsertItem(QMenu* menu, QAction* before, const char* name)
{
    auto* item = new QAction(QStringLiteral("Sincronizza"), menu);
    item->setObjectName(QString::fromLatin1(name));
    menu->insertAction(before, item);
    return item;
}

} // namespace

void Install(frmMain& main, HostContext& context)
{
    auto open = [&main, &context] {
        RunGuarded(context, "mnuSinc_Click", [&] {
            auto* window = main.findChild<frmSync*>();
            if (!window) {
                window = new frmSync(context, &main);
                window->setAgentSelected([&main](const QString& code) {
                    AgentsTableModel* model = main.agentsModel();
                    if (!model)
                        return;
                    const int row = model->RowOfAgent(code);
                    if (row >= 0)
                        main.agentsGrid()->setCurrentIndex(model->index(row, model->CodeColumn()));
                });
            } else if (!window->isVisible()) {
                window->Form_Load();
            }
            window->show();
            window->raise();
            window->activateWindow();
        });
    };
    QObject::connect(InsertItem(main.mnuCommands(), main.MenuItem(QStringLiteral("mnuSepEsci")), "mnuSinc"),
                     &QAction::triggered, &main, open);
    QObject::connect(
        InsertItem(main.mPopupSys(), main.MenuItem(QStringLiteral("mnuPopSepSet")), "mnuPopSincronizza"),
        &QAction::triggered, &main, open);
}

} // namespace SyncMenus
