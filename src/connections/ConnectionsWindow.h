#pragma once

class FtpService;
class HostContext;
class frmMain;

// What the operator gets to watch the evening: the "Connessioni" item in the Opzioni menu and
// in the tray menu (before the separator above "Esci"), both opening the one frmConnessioni
// window, modeless; and the status bar under the grid with the tray icon's tooltip.
namespace ConnectionsWindow {

void Install(frmMain& main, HostContext& context, FtpService& service);

} // namespace ConnectionsWindow
