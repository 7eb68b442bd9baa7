#include "ZipInputList.h"

#include "util/CaseInsensitivePath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool isPattern(const QString& name)
{
    return name.contains(u'*') || name.contains(u'?');
}

QString withoutLeadingParents(QString path)
{
    while (path.startsWith(QLatin1String("../")))
        path.remove(0, 3);
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return path == QLatin1String("..") ? QString() : path;
}

} // namespace

ZipInputList::ZipInputList(const QString& rootDir, bool recurse, const QString& archivePath)
    : m_recurse(recurse), m_archivePath(QFileInfo(archivePath).absoluteFilePath())
{
    QString root = QString(rootDir).replace(u'\\', u'/');
    if (root.isEmpty())
        root = QDir::currentPath();
    else if (!root.startsWith(u'/'))
        root = QDir::current().absoluteFilePath(root);
    m_root = ResolveCaseInsensitivePath(root);
}

void ZipInputList::Add(const QString& name)
{
    QString path = QString(name).replace(u'\\', u'/');
    if (!path.startsWith(u'/'))
        path = m_root + u'/' + path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString last = path.mid(slash + 1);
    m_matched = false;
    if (isPattern(last)) {
        AddMatches(ResolveCaseInsensitivePath(path.left(std::max<qsizetype>(slash, 1))), last);
    } else {
        const QFileInfo info(ResolveCaseInsensitivePath(path));
        if (info.isDir())
            AddFolder(info.absoluteFilePath());
        else if (info.isFile())
            AddFile(info.absoluteFilePath());
    }
    if (!m_matched)
        m_unmatched.append(name);
}

QString ZipInputList::EntryNameFor(const QString& path) const
{
    // The root decides the stored folder parts; it is compared without regard to case because the
    // host hands it over upper-cased.
    if (m_root == QLatin1String("/"))
        return withoutLeadingParents(path);
    if (path.compare(m_root, Qt::CaseInsensitive) == 0)
        return QString(); // the root itself gets no entry
    if (path.startsWith(m_root + u'/', Qt::CaseInsensitive))
        return path.mid(m_root.size() + 1);
    return withoutLeadingParents(path);
}

bool ZipInputList::Append(Item item)
{
    const QString key = item.path.isEmpty() ? item.entryName : item.path;
    if (item.entryName.isEmpty() || item.entryName == QLatin1String("/") || item.path == m_archivePath)
        return false;
    m_matched = true;
    if (m_seenPaths.contains(key))
        return false;
    const auto existing = m_pathOfName.constFind(item.entryName);
    if (existing != m_pathOfName.cend()) {
        m_clashes.append(item.entryName);
        return false;
    }
    m_seenPaths.insert(key);
    m_pathOfName.insert(item.entryName, key);
    m_items.push_back(std::move(item));
    return true;
}

void ZipInputList::AddFile(const QString& path)
{
    const QFileInfo info(path);
    Append({path, EntryNameFor(path), info.size(), info.lastModified()});
}

void ZipInputList::AddFolder(const QString& path)
{
    Append({QString(), EntryNameFor(path) + u'/', 0, QFileInfo(path).lastModified()});
    if (m_recurse)
        AddMatches(path, QStringLiteral("*"));
}

void ZipInputList::AddMatches(const QString& folder, const QString& pattern)
{
    // "*.*" is every file, as on the system the packets were designed on, not only dotted names.
    const QString wildcard = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    const QRegularExpression matcher(QRegularExpression::wildcardToRegularExpression(wildcard),
                                     QRegularExpression::CaseInsensitiveOption);
    QDir dir(folder);
    // Hidden files stay out, as system and hidden files did on the old host.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : entries) {
        if (info.isDir()) {
            // Linked folders are not descended: they could lead anywhere, or in a circle.
            if (m_recurse && !info.isSymLink()) {
                Append({QString(), EntryNameFor(info.absoluteFilePath()) + u'/', 0, info.lastModified()});
                AddMatches(info.absoluteFilePath(), pattern);
            }
        } else if (matcher.match(info.fileName()).hasMatch()) {
            Append({info.absoluteFilePath(), EntryNameFor(info.absoluteFilePath()), info.size(),
                    info.lastModified()});
        }
    }
}
