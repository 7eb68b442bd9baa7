#include "app/CommandLine.h"

#include <QCommandLineParser>

namespace {

const QString kProgram = QStringLiteral("velmaris");

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Velmaris: data exchange between the office and the sales agents' handheld devices (FTP)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption minimized(
        QStringLiteral("minimized"),
        QStringLiteral("Start hidden in the tray, as the Minimized setting does."));
    const QCommandLineOption headless(
        QStringLiteral("headless"),
        QStringLiteral("Run without a window or tray icon, also where there is a display (a server). "
                       "SIGTERM or SIGINT stops it in order."));
    parser.addOptions({help, version, minimized, headless});
    // "-platform" is one unknown option, not eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    CommandLine result;
    const auto refuse = [&](const QString& problem) {
        result.action = CommandLine::Action::Refuse;
        result.text =
            QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(kProgram, problem);
        return result;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));

    if (parser.isSet(help)) {
        // Without an application object the parser cannot name the program itself.
        QString text = parser.helpText();
        text.replace(0, text.indexOf(u'\n'), QStringLiteral("Usage: %1 [options]").arg(kProgram));
        result.action = CommandLine::Action::ShowHelp;
        result.text = text;
    } else if (parser.isSet(version)) {
        result.action = CommandLine::Action::ShowVersion;
        result.text = kProgram + u' ' + QStringLiteral(VELMARIS_VERSION) + u'\n';
    }
    result.minimized = parser.isSet(minimized);
    result.headless = parser.isSet(headless);
    return result;
}
