#include "settingsgui/DatabaseSwitch.h"

#include "host/HostContext.h"
#include "settings/clsFileIni.h"
#include "util/ObjectError.h"

#include <QDir>

QString SwitchAgentsDatabase(HostContext& context, const QString& inUse, const std::function<void()>& rebind)
{
    try {
        rebind();
        return {};
    } catch (const ObjectError& e) {
        context.state().DBPath = inUse;
        clsFileIni ini;
        ini.SetFileINI(context.settingsFilePath());
        ini.SetSection(QStringLiteral("General"));
        ini.SetKey(QStringLiteral("DBPath"));
        ini.SetDescription(inUse);
        ini.AddToINI();
        const QString message = QStringLiteral("%1.\nResta in uso il database degli agenti di \"%2\".")
                                    .arg(e.description(), QDir::toNativeSeparators(inUse));
        context.LogLine(QString(message).replace(u'\n', u' '));
        return message;
    }
}
