#include "util/CaseInsensitivePath.h"

#include <QDir>
#include <QFileInfo>

QString ResolveCaseInsensitive(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return {};
    const QDir dir(folder);
    // A dangling link is still the entry of that name.
    const QFileInfo exact(dir.filePath(name));
    if (exact.exists() || exact.isSymLink())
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

QString ResolveCaseInsensitivePath(const QString& absolutePath)
{
    const QString cleaned = QDir::cleanPath(absolutePath);
    if (QFileInfo::exists(cleaned) || !cleaned.startsWith(u'/'))
        return cleaned;
    QString resolved;
    bool resolving = true;
    const QStringList parts = cleaned.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString real =
            resolving ? ResolveCaseInsensitive(resolved.isEmpty() ? QStringLiteral("/") : resolved, part)
                      : QString();
        resolving = !real.isEmpty();
        resolved += u'/' + (resolving ? real : part);
    }
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
}

QString ResolveBelow(const QString& root, const QStringList& segments)
{
    QString path = root;
    for (const QString& segment : segments)
        path = JoinCaseInsensitive(path, segment);
    return path;
}
