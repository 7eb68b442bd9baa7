#include "app/HeadlessMessages.h"

#include <QString>
#include <QtGlobal>

namespace HeadlessMessages {

namespace {

QtMessageHandler g_previous = nullptr;

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    g_previous(type, context, message);
}

} // namespace

void Install()
{
    // Qt hands back its default handler when none was installed before.
    g_previous = qInstallMessageHandler(Filter);
}

} // namespace HeadlessMessages
