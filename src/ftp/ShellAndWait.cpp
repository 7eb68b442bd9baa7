#include "ShellAndWait.h"

#include <QObject>
#include <QProcess>

void ShellAndWait(const std::shared_ptr<ShellRequest>& request, QObject* context,
                  std::function<void(const QString& startError)> done)
{
    request->StartTime = QDateTime::currentDateTime();
    request->Running = true;

    auto* process = new QProcess(context);
    // The program writes where the host writes; nothing is buffered here.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);

    auto finish = [request, process, done = std::move(done)](const QString& startError) {
        if (!request->Running)
            return; // only the first of the process's end signals counts
        request->Running = false;
        request->EndTime = QDateTime::currentDateTime();
        request->Elapsed = request->StartTime.msecsTo(request->EndTime);
        process->deleteLater();
        done(startError);
    };
    QObject::connect(process, &QProcess::finished, context, [finish] { finish(QString()); });
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [finish, process](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             finish(process->errorString());
                     });
    process->start(request->Program, request->Arguments);
}
