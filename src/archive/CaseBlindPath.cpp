#include "CaseBlindPath.h"

#include <QDir>
#include <QFileInfo>

QString ResolveCaseBlindPath(const QString& absolutePath)
{
    const QString cleaned = QDir::cleanPath(absolutePath);
    if (QFileInfo::exists(cleaned) || !cleaned.startsWith(u'/'))
        return cleaned;
    QString resolved = QStringLiteral("/");
    bool resolving = true;
    const QStringList parts = cleaned.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString next = part;
        if (resolving && !QFileInfo::exists(resolved + part)) {
            const QStringList names = QDir(resolved).entryList(QDir::AllEntries | QDir::Hidden |
                                                               QDir::System | QDir::NoDotAndDotDot);
            resolving = false;
            for (const QString& name : names) {
                if (name.compare(part, Qt::CaseInsensitive) == 0) {
                    next = name;
                    resolving = true;
                    break;
                }
            }
        }
        resolved += next + u'/';
    }
    resolved.chop(1);
    return resolved;
}
