#include "EntryName.h"

#include <QStringList>

namespace {

EntryName rejected(const QString& reason)
{
    return {EntryName::Kind::Rejected, QString(), reason};
}

bool startsAbsolute(const QString& name)
{
    return name.startsWith(u'/') || (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter());
}

} // namespace

EntryName EntryName::Check(const QString& name, bool honorDirectories, bool spaceToUnderscore)
{
    const QString path = QString(name).replace(u'\\', u'/');
    if (path.isEmpty())
        return rejected(QStringLiteral("empty name"));
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return rejected(QStringLiteral("control character in name"));
    }
    if (startsAbsolute(path))
        return rejected(QStringLiteral("absolute path"));

    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return rejected(QStringLiteral("parent folder reference"));
        if (part == QLatin1String("."))
            continue;
        if (part.toUtf8().size() > 255)
            return rejected(QStringLiteral("name too long"));
        parts.append(spaceToUnderscore ? QString(part).replace(u' ', u'_') : part);
    }
    if (parts.isEmpty())
        return rejected(QStringLiteral("names no file"));

    if (path.endsWith(u'/'))
        return {Kind::Folder, parts.join(u'/'), QString()};
    return {Kind::File, honorDirectories ? parts.join(u'/') : parts.constLast(), QString()};
}
