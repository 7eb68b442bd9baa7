#include "ZipUnzip.h"

#include "PassOnError.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Bytes up to the first zero, at most `limit` of them; the library's texts are UTF-8 here.
QString takeText(const char* text, std::size_t limit)
{
    if (!text)
        return {};
    const void* zero = std::memchr(text, 0, limit);
    const std::size_t size = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : limit;
    return QString::fromUtf8(text, static_cast<qsizetype>(size));
}

QString rightAligned(const QString& text, int width)
{
    return text.size() > width ? text.right(width) : text.rightJustified(width, u' ');
}

QString twoDigits(unsigned value)
{
    return QString::number(value % 100).rightJustified(2, u'0');
}

} // namespace

namespace ZipUnzip {

int ZipDllPrint(ZipUnzipState& state, const char* text, unsigned long length)
{
    // The library counts the byte at `length` too; its buffer holds at most 4097 bytes.
    const std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(length) + 1, 4097);
    state.LastMessage += takeText(text, limit);
    if (state.yieldToEventLoop)
        state.yieldToEventLoop();
    return 0;
}

void YieldOnApplicationThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        QCoreApplication::processEvents();
}

int ZipDllPassword(char*, int, const char*, const char*)
{
    return 1;
}

char* ZipDllComment(char* comment)
{
    return comment;
}

int UnzipDllPrint(ZipUnzipState& state, const char* text, unsigned long length)
{
    QString piece = takeText(text, std::min<std::size_t>(length, 32801));
    if (piece.startsWith(u'\n'))
        piece = QStringLiteral("\r\n");
    state.UnzipPrintText += piece;
    state.LastMessage = state.UnzipPrintText;
    return 0;
}

int UnzipDllPassword(ZipUnzipState& state, char* buffer, int size, const char*, const char*)
{
    if (state.PasswordCancelled == 1)
        return 1;
    const QString answer = state.questions.password
                               ? state.questions.password(QStringLiteral("Please Enter The Password!"))
                               : QString();
    if (answer.isEmpty()) {
        state.PasswordCancelled = 1;
        return 1;
    }
    const int capacity = std::min(size, 257);
    if (capacity <= 0)
        return 1;
    std::memset(buffer, 0, static_cast<std::size_t>(capacity));
    const QByteArray bytes = answer.toUtf8();
    // Keep the last byte zero so the library always sees a terminated text.
    std::memcpy(buffer, bytes.constData(), std::min<std::size_t>(bytes.size(), capacity - 1));
    return 0;
}

int UnzipDllReplace(ZipUnzipState& state, char* name)
{
    const QString fileName = takeText(name, 256);
    if (!state.questions.replace)
        return IDM_REPLACE_YES;
    switch (state.questions.replace(QStringLiteral("Overwrite ") + fileName + u'?',
                                    QStringLiteral("VBUnZip32 - File Already Exists!"))) {
    case UnzipQuestions::Answer::No:
        return IDM_REPLACE_NO;
    case UnzipQuestions::Answer::Cancel:
        return IDM_REPLACE_NONE;
    case UnzipQuestions::Answer::Yes:
        break;
    }
    return IDM_REPLACE_YES;
}

void UnzipDllMessage(ZipUnzipState& state, unsigned long ucsize, unsigned long, unsigned, unsigned mo,
                     unsigned dy, unsigned yr, unsigned hh, unsigned mm, char, const char* fname, const char*,
                     unsigned long, char)
{
    static constexpr int LineWidth = 80;
    const QString crlf = QStringLiteral("\r\n");
    if (state.ListingLineCount == 0) {
        QString header(LineWidth, u' ');
        header.replace(0, 9, QStringLiteral("Filename:"));
        header.replace(52, 4, QStringLiteral("Size"));
        header.replace(61, 4, QStringLiteral("Date"));
        header.replace(70, 4, QStringLiteral("Time"));
        state.ListingText = header + crlf;
    }
    QString line(LineWidth, u' ');
    const QString name = takeText(fname, 256).left(50);
    line.replace(0, name.size(), name);
    line.replace(50, 7, rightAligned(QString::number(ucsize), 7));
    line.replace(59, 8, twoDigits(mo) + u'/' + twoDigits(dy) + u'/' + twoDigits(yr));
    line.replace(69, 5, rightAligned(QString::number(hh), 2) + u':' + twoDigits(mm));
    state.ListingText += line + crlf;
    ++state.ListingLineCount;
}

int UnzipDllService(const char*, unsigned long)
{
    return 0;
}

std::int32_t VBZip(ZipUnzipState& state, ZipLibrary& library, std::int16_t argc, const QString& zipFileName,
                   const ZipNameBlock& names, std::int16_t junkDirs, std::int16_t recurse,
                   std::int16_t update, std::int16_t freshen, const QString& rootDir, std::int16_t encrypt,
                   std::int16_t includeSystem, std::int16_t noDirEntries, std::int16_t verbose,
                   std::int16_t quiet, std::int16_t crlfToLf, std::int16_t lfToCrlf, std::int16_t grow,
                   std::int16_t force, std::int16_t move, std::int16_t deleteEntries)
{
    state.LastMessage.clear();

    ZIPUSERFUNCTIONS functions;
    functions.print = std::bind_front(ZipDllPrint, std::ref(state));
    functions.password = ZipDllPassword;
    functions.comment = ZipDllComment;

    ZPOPT options;
    options.fEncrypt = encrypt;
    options.fSystem = includeSystem;
    options.fNoDirEntries = noDirEntries;
    options.fVerbose = verbose;
    options.fQuiet = quiet;
    options.fCRLF_LF = crlfToLf;
    options.fLF_CRLF = lfToCrlf;
    options.fJunkDir = junkDirs;
    options.fRecurse = recurse;
    options.fGrow = grow;
    options.fForce = force;
    options.fMove = move;
    options.fDeleteEntries = deleteEntries;
    options.fUpdate = update;
    options.fFreshen = freshen;
    options.szRootDir = rootDir.toUpper();

    ZCL zcl;
    zcl.argc = argc;
    zcl.lpszZipFN = zipFileName;
    zcl.FNV = &names;

    // A step the library cannot carry out is passed over and the next one runs; its reason is
    // kept in LastMessage so a failed build is still explained.
    std::int32_t result = ZE_LOGIC;
    const auto step = [&state, &result](auto&& call) {
        try {
            result = call();
        } catch (const std::exception& error) {
            state.LastMessage += QString::fromLocal8Bit(error.what()) + u'\n';
        }
    };
    step([&] { return library.ZpInit(functions); });
    step([&] { return library.ZpSetOptions(options); });
    step([&] { return library.ZpArchive(zcl); });
    return result;
}

std::int32_t VBUnzip(ZipUnzipState& state, ZipLibrary& library, const QString& zipFileName,
                     const QString& extractDir, std::int16_t nfflag, std::int16_t SpaceToUnderscore,
                     std::int16_t PromptToOverwrite, std::int16_t fQuiet, std::int16_t ncflag,
                     std::int16_t ntflag, std::int16_t nvflag, std::int16_t ExtractOnlyNewer,
                     std::int16_t nzflag, std::int16_t ndflag, std::int16_t noflag, std::int16_t naflag,
                     std::int16_t nZIflag, std::int16_t C_flag, std::int16_t fPrivilege)
{
    try {
        state.LastMessage.clear();
        state.UnzipPrintText.clear();
        state.ListingText.clear();
        state.ListingLineCount = 0;
        state.PasswordCancelled = 0;
        const UnzipNameBlock extractList{};
        const UnzipNameBlock excludeList{};

        DCL options;
        options.ExtractOnlyNewer = ExtractOnlyNewer;
        options.SpaceToUnderscore = SpaceToUnderscore;
        options.PromptToOverwrite = PromptToOverwrite;
        options.fQuiet = fQuiet;
        options.ncflag = ncflag;
        options.ntflag = ntflag;
        options.nvflag = nvflag;
        options.nfflag = nfflag;
        options.nzflag = nzflag;
        options.ndflag = ndflag;
        options.noflag = noflag;
        options.naflag = naflag;
        options.nZIflag = nZIflag;
        options.C_flag = C_flag;
        options.fPrivilege = fPrivilege;
        options.lpszZipFN = zipFileName;
        options.lpszExtractDir = extractDir;

        USERFUNCTIONS functions;
        functions.print = std::bind_front(UnzipDllPrint, std::ref(state));
        functions.replace = std::bind_front(UnzipDllReplace, std::ref(state));
        functions.password = std::bind_front(UnzipDllPassword, std::ref(state));
        functions.message = std::bind_front(UnzipDllMessage, std::ref(state));
        functions.service = UnzipDllService;

        UzpVer2 version;
        library.UzpVersion2(version);
        return library.Wiz_SingleEntryUnzip(0, extractList, 0, excludeList, options, functions);
    } catch (...) {
        PassOnError(QStringLiteral("CodeModule::VBUnzip"));
    }
}

} // namespace ZipUnzip
