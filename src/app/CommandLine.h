#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of this run, decided before anything else starts.
struct CommandLine
{
    enum class Action
    {
        Run,         // start the host with the options below
        ShowHelp,    // print `text` on standard output, exit 0
        ShowVersion, // print `text` on standard output, exit 0
        Refuse       // print `text` on standard error, exit UsageExitCode
    };
    static constexpr int UsageExitCode = 2;

    Action action = Action::Run;
    bool minimized = false; // start hidden in the tray, as the Minimized setting does
    bool headless = false;  // no window and no tray, even where there is a display
    QString text;
};

// `arguments` as in main(): the program name first.
CommandLine ParseCommandLine(const QStringList& arguments);
