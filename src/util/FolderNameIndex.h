#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The names of one folder, read once and looked up without regard to letter case, so that a
// packet of thousands of files is matched against a large inbox in one reading of it instead of
// one per file. Matches ResolveCaseInsensitive: the exact spelling first, otherwise the first
// name in order that differs only in letter case.
class FolderNameIndex final
{
public:
    explicit FolderNameIndex(const QString& folder);

    // The folder's existing entry for name, empty when there is none.
    QString Resolve(const QString& name) const;
    // An entry now made under name.
    void Add(const QString& name);

private:
    QSet<QString> m_exact;
    QHash<QString, QString> m_folded; // case-folded name -> the first spelling in order
};
