#include "util/CaseInsensitivePath.h"

#include <QDir>
#include <QFileInfo>

QString ResolveCaseInsensitive(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return {};
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(name)).exists() || QFileInfo(dir.filePath(name)).isSymLink())
        return name;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

QString JoinCaseInsensitive(const QString& folder, const QString& name)
{
    const QString resolved = ResolveCaseInsensitive(folder, name);
    return folder + u'/' + (resolved.isEmpty() ? name : resolved);
}
