#pragma once

#include <QString>

#include <functional>

class HostContext;

// Save puts a new DBPath into effect through `rebind`, which opens <DBPath>/Users.mdb and binds
// the agents grid to it, or throws ObjectError with the database in use still open. Then DBPath
// goes back to `inUse`, in the host state and in the settings file, so that neither this run nor
// the next start works on a database that cannot be opened. Answers the message for the
// operator (also logged), empty when the switch succeeded.
QString SwitchAgentsDatabase(HostContext& context, const QString& inUse, const std::function<void()>& rebind);
