#pragma once

#include <QString>

// Deletes the file at path; throws std::runtime_error ("impossibile eliminare <path>") when it
// cannot, so the packet job that asked fails with that reason.
void RemoveFile(const QString& path);
