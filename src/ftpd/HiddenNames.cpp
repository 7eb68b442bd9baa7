#include "HiddenNames.h"

namespace ftpd {

HiddenNames::HiddenNames(const QStringList& names)
{
    for (const QString& name : names)
        m_folded.insert(name.toCaseFolded());
}

bool HiddenNames::Contains(const QString& name) const
{
    return !m_folded.isEmpty() && m_folded.contains(name.toCaseFolded());
}

} // namespace ftpd
