#pragma once

#include "ZipLibrary.h"

#include <QString>

#include <cstdint>
#include <functional>

// The glue between the archive classes and the zip library. The old module kept its run state in
// globals; here every job owns one ZipUnzipState and hands it to the procedures, so two packets
// can be built or unpacked on two threads at the same time.

// The modal questions the unzip side may ask. A test or a window installs answers; without one
// no password is given and an existing file is overwritten (the "any other answer" case).
struct UnzipQuestions
{
    enum class Answer
    {
        Yes,
        No,
        Cancel
    };

    // Answers the typed text; an empty text means the user gave none.
    std::function<QString(const QString& prompt)> password;
    std::function<Answer(const QString& text, const QString& title)> replace;
};

struct ZipUnzipState
{
    QString LastMessage;
    QString UnzipPrintText;
    QString ListingText;
    std::int16_t ListingLineCount = 0;
    std::int16_t PasswordCancelled = 0;

    UnzipQuestions questions;
    // Called by ZipDllPrint after every piece of output, so that a long build on the UI thread
    // lets pending events run; a job on a worker thread has nothing to yield to.
    std::function<void()> yieldToEventLoop;
};

namespace ZipUnzip {

// The default yield of ZipDllPrint: lets the application's pending events run when the build runs
// on the application's thread, and does nothing on a worker thread.
void YieldOnApplicationThread();

// Callbacks of the zip side.
int ZipDllPrint(ZipUnzipState& state, const char* text, unsigned long length);
int ZipDllPassword(char* buffer, int size, const char* prompt, const char* name);
char* ZipDllComment(char* comment);

// Callbacks of the unzip side.
int UnzipDllPrint(ZipUnzipState& state, const char* text, unsigned long length);
int UnzipDllPassword(ZipUnzipState& state, char* buffer, int size, const char* prompt, const char* name);
int UnzipDllReplace(ZipUnzipState& state, char* name);
void UnzipDllMessage(ZipUnzipState& state, unsigned long ucsize, unsigned long csiz, unsigned cfactor,
                     unsigned mo, unsigned dy, unsigned yr, unsigned hh, unsigned mm, char c,
                     const char* fname, const char* meth, unsigned long crc, char fCrypt);
int UnzipDllService(const char* name, unsigned long size);

// Builds an archive: argc names from the block, options as 1 or 0. Answers the library's result.
std::int32_t VBZip(ZipUnzipState& state, ZipLibrary& library, std::int16_t argc, const QString& zipFileName,
                   const ZipNameBlock& names, std::int16_t junkDirs, std::int16_t recurse,
                   std::int16_t update, std::int16_t freshen, const QString& rootDir, std::int16_t encrypt,
                   std::int16_t includeSystem, std::int16_t noDirEntries, std::int16_t verbose,
                   std::int16_t quiet, std::int16_t crlfToLf, std::int16_t lfToCrlf, std::int16_t grow,
                   std::int16_t force, std::int16_t move, std::int16_t deleteEntries);

// Extracts every entry of an archive. A failure of the library call itself throws ObjectError
// with source "CodeModule::VBUnzip".
std::int32_t VBUnzip(ZipUnzipState& state, ZipLibrary& library, const QString& zipFileName,
                     const QString& extractDir, std::int16_t nfflag, std::int16_t SpaceToUnderscore,
                     std::int16_t PromptToOverwrite, std::int16_t fQuiet, std::int16_t ncflag,
                     std::int16_t ntflag, std::int16_t nvflag, std::int16_t ExtractOnlyNewer,
                     std::int16_t nzflag, std::int16_t ndflag, std::int16_t noflag, std::int16_t naflag,
                     std::int16_t nZIflag, std::int16_t C_flag, std::int16_t fPrivilege);

} // namespace ZipUnzip
