#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// Turns the names given to the zip library into the entries of the archive: patterns with "*" or
// "?" in their last part take the matching files of that folder ("*.*" takes every file), folders
// are only descended with `recurse`, and every entry is named after its path relative to the root
// folder, keeping its folder parts. Names that match nothing are reported, not fatal.
class ZipInputList final
{
public:
    struct Item
    {
        QString path;      // file on disk (empty for a folder entry)
        QString entryName; // name inside the archive, "/" separated, folders end with "/"
        qint64 size = 0;
        QDateTime modified;
    };

    ZipInputList(const QString& rootDir, bool recurse, const QString& archivePath);

    void Add(const QString& name);

    const std::vector<Item>& items() const { return m_items; }
    const QStringList& unmatched() const { return m_unmatched; }
    // Two different files that would get the same entry name.
    const QStringList& clashes() const { return m_clashes; }

private:
    void AddFile(const QString& path);
    void AddFolder(const QString& path);
    void AddMatches(const QString& folder, const QString& pattern);
    QString EntryNameFor(const QString& path) const;
    bool Append(Item item);

    QString m_root;
    bool m_recurse;
    QString m_archivePath;
    std::vector<Item> m_items;
    QSet<QString> m_seenPaths;
    QHash<QString, QString> m_pathOfName;
    bool m_matched = false;
    QStringList m_unmatched;
    QStringList m_clashes;
};
