#include "ShellAndWait.h"

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <optional>

#include <signal.h>

namespace {

// The start time of a process (clock ticks after boot), which tells a process from a later one
// given the same number; nothing when it cannot be read or the process has ended unreaped.
std::optional<qulonglong> StartTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold blanks; the fields after it do not.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is the state (field 3); the start time is field 22.
    if (fields.size() < 20 || fields[0] == "Z")
        return std::nullopt;
    bool ok = false;
    const qulonglong ticks = fields[19].toULongLong(&ok);
    return ok ? std::optional<qulonglong>(ticks) : std::nullopt;
}

bool Ended(qint64 pid, const std::optional<qulonglong>& startTicks)
{
    if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
        return true;
    // Gone unreaped, or its number now belongs to another process.
    return startTicks && StartTicks(pid) != startTicks;
}

} // namespace

void ShellAndWait(const std::shared_ptr<ShellRequest>& request, QObject* context,
                  std::function<void(const QString& startError)> done, int watchIntervalMs)
{
    request->StartTime = QDateTime::currentDateTime();
    request->Running = true;

    auto finish = [request, done = std::move(done)](const QString& startError) {
        request->Running = false;
        request->EndTime = QDateTime::currentDateTime();
        request->Elapsed = request->StartTime.msecsTo(request->EndTime);
        done(startError);
    };

    // Started apart from the host, so ending the host never ends the program: it is watched by
    // its process number instead of being owned as a child.
    QProcess starter;
    starter.setProgram(request->Program);
    starter.setArguments(request->Arguments);
    qint64 pid = 0;
    if (!starter.startDetached(&pid)) {
        QTimer::singleShot(0, context, [finish, reason = starter.errorString()] { finish(reason); });
        return;
    }

    auto* watch = new QTimer(context);
    watch->setInterval(watchIntervalMs);
    QObject::connect(watch, &QTimer::timeout, context, [watch, finish, pid, startTicks = StartTicks(pid)] {
        if (!Ended(pid, startTicks))
            return;
        watch->stop();
        watch->deleteLater();
        finish(QString());
    });
    watch->start();
}
