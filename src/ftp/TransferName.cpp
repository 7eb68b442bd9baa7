#include "TransferName.h"

QString TransferName(const QString& filePath)
{
    QString name = filePath;
    name.remove(QStringLiteral("/Temp/"), Qt::CaseInsensitive);
    // Device input becomes a path under temp: it must not name anything elsewhere.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\'))
        return {};
    return name;
}
