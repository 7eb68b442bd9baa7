#include "HiddenNames.h"

namespace ftpd {

HiddenNames::HiddenNames(const QStringList& names)
{
    for (const QString& name : names) {
        if (name.size() > 1 && name.endsWith(QLatin1Char('*')))
            m_foldedPrefixes.append(name.chopped(1).toCaseFolded());
        else
            m_folded.insert(name.toCaseFolded());
    }
}

bool HiddenNames::Contains(const QString& name) const
{
    if (IsEmpty())
        return false;
    const QString folded = name.toCaseFolded();
    if (m_folded.contains(folded))
        return true;
    for (const QString& prefix : m_foldedPrefixes) {
        if (folded.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace ftpd
