#include "settings/DatabaseSwitch.h"

#include "host/HostContext.h"
#include "settings/SettingsTable.h"
#include "util/ObjectError.h"

#include <QDir>

QString SwitchAgentsDatabase(HostContext& context, const QString& inUse, const std::function<void()>& rebind)
{
    try {
        rebind();
        return {};
    } catch (const ObjectError& e) {
        context.state().DBPath = inUse;
        SettingsTable::SaveKey(context.settingsFilePath(), QStringLiteral("DBPath"), context.state());
        const QString message = QStringLiteral("%1.\nResta in uso il database degli agenti di \"%2\".")
                                    .arg(e.description(), QDir::toNativeSeparators(inUse));
        context.LogLine(QString(message).replace(u'\n', u' '));
        return message;
    }
}
