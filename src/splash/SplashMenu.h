#pragma once

class frmMain;

// The "&?" item of the options menu: opens the about window without blocking the main window;
// while it is open, choosing the item again only brings it to the front.
namespace SplashMenu {

void Install(frmMain& main);

} // namespace SplashMenu
