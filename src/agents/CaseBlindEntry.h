#pragma once

#include <QString>

// The real name of the entry of folder that is called name without regard to letter case: the
// exact spelling when it exists, otherwise the first entry that differs only in case; empty when
// there is none. Mailboxes copied from a case-blind file system keep working this way.
QString CaseBlindEntry(const QString& folder, const QString& name);
