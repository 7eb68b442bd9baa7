#pragma once

#include <QString>

// Mailboxes copied from a file system that ignores letter case may spell "inbox" as "InBox":
// every lookup of an existing name goes through here.
// Returns the real name of the entry of `folder` that matches `name` without regard to letter case,
// the exact spelling when it exists, or an empty text when there is none.
QString ResolveCaseInsensitive(const QString& folder, const QString& name);

// `folder` + "/" + the resolved name, or + "/" + `name` itself when nothing matches (the spelling a
// new entry gets).
QString JoinCaseInsensitive(const QString& folder, const QString& name);
