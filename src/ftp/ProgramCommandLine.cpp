#include "ProgramCommandLine.h"

#include <QFileInfo>
#include <QProcess>

ProgramCommandLine ProgramCommandLine::Parse(const QString& commandLine)
{
    if (!commandLine.isEmpty() && QFileInfo(commandLine).isFile())
        return {commandLine, {}};
    QStringList words = QProcess::splitCommand(commandLine);
    if (words.isEmpty())
        return {};
    const QString program = words.takeFirst();
    return {program, words};
}
