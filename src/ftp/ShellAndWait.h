#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

// One run of an outside program: the program path (blanks allowed) and its arguments, each
// handed over as it is, never through a shell.
struct ShellRequest
{
    QString Program;
    QStringList Arguments;
    bool Running = false;
    QDateTime StartTime;
    QDateTime EndTime;
    qint64 Elapsed = 0; // milliseconds
};

// How often a running program is looked at.
constexpr int ShellWatchIntervalMs = 1000;

// Starts the request's program, apart from the host, and returns at once; done runs on context's
// thread when the program has ended (seen within watchIntervalMs), with an empty text, or when it
// could not be started, with the reason. The program gets the host's environment and working folder.
// There is no overall limit and the program is never ended from here, not even when the host
// ends; if context goes away first, done is not called and the program goes on. done must not
// throw: it runs from a timer.
void ShellAndWait(const std::shared_ptr<ShellRequest>& request, QObject* context,
                  std::function<void(const QString& startError)> done,
                  int watchIntervalMs = ShellWatchIntervalMs);
