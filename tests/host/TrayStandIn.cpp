// A desktop's system tray, as small as the tests need: owns the tray selection of the default
// screen, announces itself to the clients, and docks every icon that asks, printing
// "docked <window>" for each. Prints "ready" once it owns the selection. Ends on SIGTERM, when
// its standard input closes, when another tray takes the selection, or after the seconds given
// as its argument (60 by default).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

constexpr long SystemTrayRequestDock = 0;
volatile std::sig_atomic_t g_stop = 0;

// An icon that goes away while it is being docked is no failure of the tray.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const long lifetime = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 60;
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "tray stand-in: no display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    const Atom selection = XInternAtom(display, selectionName.c_str(), False);
    const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom manager = XInternAtom(display, "MANAGER", False);
    const Atom orientation = XInternAtom(display, "_NET_SYSTEM_TRAY_ORIENTATION", False);

    const Window tray = XCreateSimpleWindow(display, root, 0, 0, 200, 32, 0, 0, WhitePixel(display, screen));
    XSelectInput(display, tray, StructureNotifyMask);
    const long horizontal = 0;
    XChangeProperty(display, tray, orientation, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&horizontal), 1);
    XMapWindow(display, tray);
    XSetSelectionOwner(display, selection, tray, CurrentTime);
    if (XGetSelectionOwner(display, selection) != tray) {
        std::fprintf(stderr, "tray stand-in: the tray selection is taken\n");
        return 1;
    }
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = manager;
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = static_cast<long>(selection);
    announce.xclient.data.l[2] = static_cast<long>(tray);
    XSendEvent(display, root, False, StructureNotifyMask, &announce);
    XFlush(display);
    std::printf("ready\n");
    std::fflush(stdout);

    const std::time_t end = std::time(nullptr) + lifetime;
    const int xfd = ConnectionNumber(display);
    int dockedIcons = 0;
    while (!g_stop && std::time(nullptr) < end) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionClear)
                g_stop = 1;
            if (event.type != ClientMessage || event.xclient.message_type != opcode ||
                event.xclient.data.l[1] != SystemTrayRequestDock)
                continue;
            const Window icon = static_cast<Window>(event.xclient.data.l[2]);
            // As a real tray: an icon outlives the tray (back to the root window when it ends).
            XAddToSaveSet(display, icon);
            XReparentWindow(display, icon, tray, 2 + 26 * dockedIcons++, 4);
            XMapWindow(display, icon);
            XFlush(display);
            std::printf("docked 0x%lx\n", icon);
            std::fflush(stdout);
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(xfd, &readable);
        FD_SET(STDIN_FILENO, &readable);
        timeval tick{0, 100000};
        if (select(xfd + 1, &readable, nullptr, nullptr, &tick) > 0 && FD_ISSET(STDIN_FILENO, &readable)) {
            char byte;
            if (read(STDIN_FILENO, &byte, 1) <= 0)
                break; // the test that started it has gone
        }
    }
    XCloseDisplay(display);
    return 0;
}
