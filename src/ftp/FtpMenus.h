#pragma once

class FtpService;
class QMenu;

// The "Start FTP" / "Stop FTP" items of the main window's commands menu and of the tray menu,
// checkable, their marks following the service state.
namespace FtpMenus {

// Puts mnuStartFTP and mnuStopFTP at the top of commands, and mnuPopSepFTP, mnuPopStartFTP and
// mnuPopStopFTP right after the tray menu's "Restore" item (at its top when there is none); a
// mnuPopSepFTP already there is used, not doubled.
void Install(QMenu* commands, QMenu* tray, FtpService& service);

} // namespace FtpMenus
