#include "EntryName.h"

#include <QStringList>

namespace {

EntryName rejected(const QString& reason)
{
    return {EntryName::Kind::Rejected, QString(), reason};
}

bool startsWithDrive(const QString& name)
{
    return name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter();
}

bool startsAbsolute(const QString& name)
{
    return name.startsWith(u'/') || startsWithDrive(name);
}

// A part that can be written as a file's or folder's name; an empty text when it can.
QString partProblem(const QString& part)
{
    if (part == QLatin1String(".."))
        return QStringLiteral("parent folder reference");
    if (part.isEmpty() || part == QLatin1String("."))
        return QStringLiteral("names no file");
    if (part.toUtf8().size() > 255)
        return QStringLiteral("name too long");
    return {};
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
    const auto underscored = [spaceToUnderscore](const QString& part) {
        return spaceToUnderscore ? QString(part).replace(u' ', u'_') : part;
    };

    if (!honorDirectories) {
        // A folder entry writes nothing when folders are dropped.
        if (path.endsWith(u'/'))
            return {Kind::Folder, QString(), QString()};
        QString last = path.section(u'/', -1);
        if (!path.contains(u'/') && startsWithDrive(last))
            last = last.mid(2); // "C:ORDINI.DBF": relative to that drive's current folder
        const QString problem = partProblem(last);
        if (!problem.isEmpty())
            return rejected(problem);
        return {Kind::File, underscored(last), QString()};
    }

    if (startsAbsolute(path))
        return rejected(QStringLiteral("absolute path"));
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        const QString problem = partProblem(part);
        if (!problem.isEmpty())
            return rejected(problem);
        parts.append(underscored(part));
    }
    if (parts.isEmpty())
        return rejected(QStringLiteral("names no file"));
    if (path.endsWith(u'/'))
        return {Kind::Folder, parts.join(u'/'), QString()};
    return {Kind::File, parts.join(u'/'), QString()};
}
