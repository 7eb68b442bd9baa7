#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Small file-system procedures shared by the host. Hidden files are the dot-files.

// True for an existing folder; false for a file, a missing path or one that cannot be examined.
bool FolderExists(const QString& path);

// True for an existing entry that is not a folder; false otherwise.
bool FileExists(const QString& path);

// True when the folder lists no plain (non-hidden) file. Subfolders do not count; a missing folder
// counts as empty; a folder that cannot be listed answers false.
bool FolderIsEmpty(const QString& folder);

// The text before the first NUL, trimmed of blanks.
QString StripNulls(const QString& text);

// Deletes a folder with everything below it, depth first. Returns 0, or the system error code
// (errno) of the first file that could not be deleted; everything not yet deleted stays.
// A missing folder returns 0. Symbolic links are removed, never followed.
std::int32_t DeleteFolderTree(const QString& folder);

// Deletes the files (not the subfolders) of `folder` whose names match `pattern` ("*.*" = every
// file), hidden ones included, but those `keep` (when given) answers true for; it is asked with
// each file's path, in the order of deletion. Throws ObjectError on the first file that cannot be
// deleted.
void EmptyFolder(const QString& folder, const QString& pattern,
                 const std::function<bool(const QString& path)>& keep = {});

// Receives the text of the first error of Copy_Files_Folder ("Error in Copy_Files_Folder()" CR LF
// number ": " description); a window shows it in a critical message box.
using CopyErrorSink = std::function<void(const QString& text)>;

// Copies the plain files of `sourceFolder` into `destinationFolder` (created, one level, before the
// first copy), overwriting. Both paths get a trailing "/" when they lack one. Lets pending events
// run once per file. The first error stops the copy and goes to `showError` (stderr when empty);
// files copied before it stay. Returns false after an error.
bool Copy_Files_Folder(QString& sourceFolder, QString& destinationFolder,
                       const CopyErrorSink& showError = {});

// Copies source over destination through a temporary file beside it that is renamed into place
// only once complete: a failing copy leaves the destination as it was. False with the reason on
// failure.
bool SafeCopy(const QString& source, const QString& destination, QString& error);
