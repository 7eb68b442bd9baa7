#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/HeadlessMessages.h"
#include "connections/ConnectionsWindow.h"
#include "hostgui/Host.h"
#include "hostgui/QtTranslations.h"
#include "hostgui/TerminationSignal.h"
#include "hostgui/frmMain.h"
#include "splash/SplashMenu.h"
#include "sync/SyncMenus.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <vector>

int main(int argc, char* argv[])
{
    // Read before Qt starts: --help, --version and a mistyped option need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = ParseCommandLine(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        std::fputs(qPrintable(commandLine.text), stdout);
        return 0;
    case CommandLine::Action::Refuse:
        std::fputs(qPrintable(commandLine.text), stderr);
        return CommandLine::UsageExitCode;
    case CommandLine::Action::Run:
        break;
    }

    if (!commandLine.headless) {
        const QString noDisplay = DisplayCheck::MissingDisplayText();
        if (!noDisplay.isEmpty()) {
            std::fputs(qUtf8Printable(noDisplay), stderr);
            return DisplayCheck::NoDisplayExitCode;
        }
    }

    // Only the program name reaches Qt, every other argument was ours. A headless host runs on
    // the offscreen platform, so it never opens the display; the programs it starts still see it.
    char platformOption[] = "-platform";
    char offscreenPlatform[] = "offscreen";
    std::vector<char*> qtArguments{argv[0]};
    if (commandLine.headless) {
        qtArguments.push_back(platformOption);
        qtArguments.push_back(offscreenPlatform);
    }
    int qtArgumentCount = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);

    std::optional<DisplayCheck::PlatformFailureGuard> platformFailure(std::in_place);
    QApplication app(qtArgumentCount, qtArguments.data());
    platformFailure.reset();
    if (commandLine.headless)
        HeadlessMessages::Install();
    QtTranslations::Install(app, QLocale::system());
    QApplication::setOrganizationName(QStringLiteral("Velmaris"));
    QApplication::setApplicationName(QStringLiteral("Velmaris"));
    QApplication::setApplicationVersion(QStringLiteral(VELMARIS_VERSION));
    // Ties the windows to the menu's entry (icon and name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("velmaris"));
    // The window hides into the tray; only "Esci" or closing the window ends the host.
    QApplication::setQuitOnLastWindowClosed(false);

    Host host;
    host.setHeadless(commandLine.headless);
    switch (host.Start(commandLine.minimized)) {
    case Host::StartResult::AlreadyRunning:
        return 0;
    case Host::StartResult::NotShown:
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
