#include "util/FolderNameIndex.h"

#include <QDirIterator>

FolderNameIndex::FolderNameIndex(const QString& folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        Add(it.fileName());
    }
}

QString FolderNameIndex::Resolve(const QString& name) const
{
    if (m_exact.contains(name))
        return name;
    return m_folded.value(name.toCaseFolded());
}

void FolderNameIndex::Add(const QString& name)
{
    m_exact.insert(name);
    QString& first = m_folded[name.toCaseFolded()];
    if (first.isEmpty() || name < first)
        first = name;
}
