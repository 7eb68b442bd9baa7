#pragma once

#include <QString>
#include <QStringList>

// Mailboxes copied from a file system that ignores letter case may spell "inbox" as "InBox":
// every lookup of an existing name goes through here.
// Returns the real name of the entry of `folder` that matches `name` without regard to letter case,
// the exact spelling when it exists, or an empty text when there is none.
QString ResolveCaseInsensitive(const QString& folder, const QString& name);

// `folder` + "/" + the resolved name, or + "/" + `name` itself when nothing matches (the spelling a
// new entry gets).
QString JoinCaseInsensitive(const QString& folder, const QString& name);

// An absolute path whose components are resolved one by one as above, as far as they exist; the
// rest is kept as given. A relative path comes back cleaned only.
QString ResolveCaseInsensitivePath(const QString& absolutePath);

// The path of segments below root, each existing level's name matched without regard to letter
// case; missing levels keep the given spelling.
QString ResolveBelow(const QString& root, const QStringList& segments);
