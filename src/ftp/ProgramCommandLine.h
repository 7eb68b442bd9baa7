#pragma once

#include <QString>
#include <QStringList>

// A command line setting (the office program's) as a program and its arguments: blanks part the
// words, double quotes group them, three double quotes stand for one. No shell ever sees it, so
// nothing in it is expanded or redirected. A text that names an existing file as a whole is that
// program alone: a path with blanks that was configured without quotes keeps working.
struct ProgramCommandLine
{
    QString program; // empty when the text holds no word
    QStringList arguments;

    static ProgramCommandLine Parse(const QString& commandLine);
};
