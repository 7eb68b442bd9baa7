#include "FtpMenus.h"

#include "FtpService.h"

#include <QAction>
#include <QMenu>

namespace FtpMenus {

namespace {

QAction* Item(QMenu* menu, QAction* before, const char* name, const QString& caption)
{
    auto* action = new QAction(caption, menu);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(true);
    menu->insertAction(before, action);
    return action;
}

// The action after the one named name, or the first one when there is none.
QAction* After(QMenu* menu, const QString& name)
{
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (actions.at(i)->objectName() == name)
            return actions.value(i + 1);
    }
    return actions.value(0);
}

} // namespace

void Install(QMenu* commands, QMenu* tray, FtpService& service)
{
    QAction* firstCommand = commands->actions().value(0);
    QAction* start = Item(commands, firstCommand, "mnuStartFTP", QStringLiteral("Start FTP"));
    QAction* stop = Item(commands, firstCommand, "mnuStopFTP", QStringLiteral("Stop FTP"));

    QAction* afterRestore = After(tray, QStringLiteral("mnuPopRestore"));
    if (afterRestore && afterRestore->objectName() == u"mnuPopSepFTP") {
        // The main window has the separator in place: the items go right after it.
        afterRestore = After(tray, QStringLiteral("mnuPopSepFTP"));
    } else {
        auto* separator = new QAction(tray);
        separator->setSeparator(true);
        separator->setObjectName(QStringLiteral("mnuPopSepFTP"));
        tray->insertAction(afterRestore, separator);
    }
    QAction* popStart = Item(tray, afterRestore, "mnuPopStartFTP", QStringLiteral("Start FTP"));
    QAction* popStop = Item(tray, afterRestore, "mnuPopStopFTP", QStringLiteral("Stop FTP"));

    // A click must not toggle the mark itself: the service decides it.
    auto showMarks = [&service, start, stop, popStart, popStop] {
        const FtpMenuMarks marks = service.marks();
        start->setChecked(marks.mnuStartFTP);
        stop->setChecked(marks.mnuStopFTP);
        popStart->setChecked(marks.mnuPopStartFTP);
        popStop->setChecked(marks.mnuPopStopFTP);
    };
    auto onClick = [&service, showMarks](QAction* action, void (FtpService::*click)()) {
        QObject::connect(action, &QAction::triggered, &service, [&service, showMarks, click] {
            (service.*click)();
            showMarks();
        });
    };
    onClick(start, &FtpService::mnuStartFTP_Click);
    onClick(stop, &FtpService::mnuStopFTP_Click);
    onClick(popStart, &FtpService::mnuPopStartFTP_Click);
    onClick(popStop, &FtpService::mnuPopStopFTP_Click);
    QObject::connect(&service, &FtpService::marksChanged, start, showMarks);
    showMarks();
}

} // namespace FtpMenus
