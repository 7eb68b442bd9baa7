#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace ftpd {

// Names at the top of every home folder that clients never see: left out of listings, and any
// path through one is answered as for a name that does not exist. Letter case is ignored, as in
// all name resolution. A host keeps its own files beside the clients' this way. A name that ends
// in "*" hides every name that begins with the rest (a family of work folders).
class HiddenNames final
{
public:
    HiddenNames() = default;
    explicit HiddenNames(const QStringList& names);

    bool Contains(const QString& name) const;
    bool IsEmpty() const { return m_folded.isEmpty() && m_foldedPrefixes.isEmpty(); }

private:
    QSet<QString> m_folded;
    QStringList m_foldedPrefixes;
};

} // namespace ftpd
