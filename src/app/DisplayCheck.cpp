#include "app/DisplayCheck.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace DisplayCheck {

namespace {

QtMessageHandler g_previous = nullptr;

QString Advice(const QString& problem)
{
    return QStringLiteral("velmaris: %1.\n"
                          "Per usare Velmaris senza finestra (su un server o in un servizio), avviarlo con:\n"
                          "    velmaris --headless\n")
        .arg(problem);
}

void PlatformFailure(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        const QString display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
        std::fputs(qUtf8Printable(
                       Advice(QStringLiteral("impossibile aprire il display grafico \"%1\"").arg(display))),
                   stderr);
        std::fflush(stderr);
        std::_Exit(NoDisplayExitCode);
    }
    g_previous(type, context, message); // Qt's default one when none was installed before
}

} // namespace

QString MissingDisplayText()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return {};
    }
    return Advice(QStringLiteral("nessun display grafico (DISPLAY e WAYLAND_DISPLAY non sono impostati)"));
}

PlatformFailureGuard::PlatformFailureGuard()
{
    g_previous = qInstallMessageHandler(PlatformFailure);
}

PlatformFailureGuard::~PlatformFailureGuard()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

} // namespace DisplayCheck
