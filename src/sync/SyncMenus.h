#pragma once

class HostContext;
class frmMain;

// The "Sincronizza" items of the commands menu and of the tray menu: both open the manual
// synchronisation window without blocking the main window. The window is created on first use.
namespace SyncMenus {

void Install(frmMain& main, HostContext& context);

} // namespace SyncMenus
