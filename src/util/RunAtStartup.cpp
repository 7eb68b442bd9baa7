#include "util/RunAtStartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString AutostartEntryPath(const QString& executableName)
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + executableName + QStringLiteral(".desktop");
}

QString DesktopString(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QString DesktopExecArgument(const QString& program)
{
    // Quoting rules of the Exec key: inside double quotes, '"', '`', '$' and '\' take a backslash;
    // '%' is doubled because it introduces field codes. Then the whole value is a desktop-entry
    // string.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return DesktopString(u'"' + quoted + u'"');
}

void SetRunAtStartup(const QString& executableName, const QString& programFolder, bool registerIt)
{
    if (executableName.isEmpty() || executableName.contains(u'/'))
        return;
    const QString entry = AutostartEntryPath(executableName);
    if (!registerIt) {
        QFile::remove(entry);
        return;
    }
    if (!QDir().mkpath(QFileInfo(entry).absolutePath()))
        return;
    QSaveFile file(entry);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QString program = programFolder + u'/' + executableName;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "TryExec=%2\n"
                                        "Exec=%3\n"
                                        "Terminal=false\n"
                                        "StartupWMClass=%4\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(executableName, DesktopString(program), DesktopExecArgument(program),
                                  QCoreApplication::applicationName());
    file.write(text.toUtf8());
    file.commit();
}
