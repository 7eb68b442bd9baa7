#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// Our own zip-library interface: the five entries and the option and callback records the
// archive classes hand over, kept field for field so that what reaches the library can be
// checked. Texts are QStrings (file names are UTF-8 on this platform); callbacks are
// std::function so that each job binds its own state and no global is needed.
//
// An implementation object serves one job: ZpInit and ZpSetOptions keep their records in the
// object for the ZpArchive that follows, so two jobs on two threads never share anything.

// Callbacks of the zip side.
struct ZIPUSERFUNCTIONS
{
    // Every piece of printed output: the bytes and the index of the last one to take.
    std::function<int(const char* text, unsigned long length)> print;
    // Asked for a password; answers 1 when none is given.
    std::function<int(char* buffer, int size, const char* prompt, const char* name)> password;
    // Asked for the archive comment; answers the buffer to use.
    std::function<char*(char* comment)> comment;
    // Called once per entry when set; nonzero stops the run. Not set by the host.
    std::function<int(const char* name, unsigned long size)> service;
};

// Options of the zip side, in the library's order.
struct ZPOPT
{
    std::int32_t fSuffix = 0;
    std::int32_t fEncrypt = 0;
    std::int32_t fSystem = 0;
    std::int32_t fVolume = 0;
    std::int32_t fExtra = 0;
    std::int32_t fNoDirEntries = 0;
    std::int32_t fExcludeDate = 0;
    std::int32_t fIncludeDate = 0;
    std::int32_t fVerbose = 0;
    std::int32_t fQuiet = 0;
    std::int32_t fCRLF_LF = 0;
    std::int32_t fLF_CRLF = 0;
    std::int32_t fJunkDir = 0;
    std::int32_t fRecurse = 0;
    std::int32_t fGrow = 0;
    std::int32_t fForce = 0;
    std::int32_t fMove = 0;
    std::int32_t fDeleteEntries = 0;
    std::int32_t fUpdate = 0;
    std::int32_t fFreshen = 0;
    std::int32_t fJunkSFX = 0;
    std::int32_t fLatestTime = 0;
    std::int32_t fComment = 0;
    std::int32_t fOffsets = 0;
    std::int32_t fPrivilege = 0;
    std::int32_t fEncryption = 0;
    std::int32_t fRepair = 0;
    std::int8_t fLevel = 0;
    QString Date;
    QString szRootDir;
};

// The block of file names given to ZpArchive: the first argc slots are used, the rest are null.
constexpr int ZipNameSlots = 1000;
using ZipNameBlock = std::array<QString, ZipNameSlots>;

struct ZCL
{
    std::int32_t argc = 0;
    QString lpszZipFN;
    const ZipNameBlock* FNV = nullptr;
};

// Options of the unzip side, in the library's order.
struct DCL
{
    std::int32_t ExtractOnlyNewer = 0;
    std::int32_t SpaceToUnderscore = 0;
    std::int32_t PromptToOverwrite = 0;
    std::int32_t fQuiet = 0;
    std::int32_t ncflag = 0;
    std::int32_t ntflag = 0;
    std::int32_t nvflag = 0;
    std::int32_t nfflag = 0;
    std::int32_t nzflag = 0;
    std::int32_t ndflag = 0;
    std::int32_t noflag = 0;
    std::int32_t naflag = 0;
    std::int32_t nZIflag = 0;
    std::int32_t C_flag = 0;
    std::int32_t fPrivilege = 0;
    QString lpszZipFN;
    QString lpszExtractDir;
};

// Published reply codes of the replace callback.
enum UnzipReplyCode : int
{
    IDM_REPLACE_NO = 100,
    IDM_REPLACE_TEXT = 101,
    IDM_REPLACE_YES = 102,
    IDM_REPLACE_ALL = 103,
    IDM_REPLACE_NONE = 104,
    IDM_REPLACE_RENAME = 105,
    IDM_REPLACE_HELP = 106
};

// Callbacks and totals of the unzip side.
struct USERFUNCTIONS
{
    // Printed output: the bytes and their count.
    std::function<int(const char* text, unsigned long length)> print;
    std::function<void()> sound;
    // An existing file: answers one of UnzipReplyCode.
    std::function<int(char* name)> replace;
    // Asked for a password: 0 with the buffer filled, 1 for none.
    std::function<int(char* buffer, int size, const char* prompt, const char* name)> password;
    // One call per entry in list mode.
    std::function<void(unsigned long ucsize, unsigned long csiz, unsigned cfactor, unsigned mo, unsigned dy,
                       unsigned yr, unsigned hh, unsigned mm, char c, const char* fname, const char* meth,
                       unsigned long crc, char fCrypt)>
        message;
    // Once per entry before it is processed; nonzero stops the run.
    std::function<int(const char* name, unsigned long size)> service;
    std::uint32_t TotalSizeComp = 0;
    std::uint32_t TotalSize = 0;
    std::uint32_t CompFactor = 0;
    std::uint32_t NumMembers = 0;
    std::uint16_t cchComment = 0;
};

constexpr int UnzipNameSlots = 100;
using UnzipNameBlock = std::array<QString, UnzipNameSlots>;

struct UzpVer2
{
    std::uint32_t structlen = 0;
    std::uint32_t flag = 0;
    QString betalevel;
    QString date;
    QString zlib_version;
    std::array<std::uint8_t, 4> unzip{};
    std::array<std::uint8_t, 4> zipinfo{};
    std::array<std::uint8_t, 4> os2dll{};
    std::array<std::uint8_t, 4> windll{};
};

// Result codes of the zip side (published values).
enum ZipResultCode : std::int32_t
{
    ZE_OK = 0,
    ZE_EOF = 2,
    ZE_FORM = 3,
    ZE_MEM = 4,
    ZE_LOGIC = 5,
    ZE_BIG = 6,
    ZE_NOTE = 7,
    ZE_TEST = 8,
    ZE_ABORT = 9,
    ZE_TEMP = 10,
    ZE_READ = 11,
    ZE_NONE = 12,
    ZE_NAME = 13,
    ZE_WRITE = 14,
    ZE_CREAT = 15,
    ZE_PARMS = 16,
    ZE_OPEN = 18
};

// Result codes of the unzip side (published values).
enum UnzipResultCode : std::int32_t
{
    PK_OK = 0,
    PK_WARN = 1,
    PK_ERR = 2,
    PK_BADERR = 3,
    PK_MEM = 4,
    PK_NOZIP = 9,
    PK_PARAM = 10,
    PK_FIND = 11,
    PK_DISK = 50,
    PK_EOF = 51,
    IZ_CTRLC = 80,
    IZ_UNSUP = 81,
    IZ_BADPWD = 82
};

class ZipLibrary
{
public:
    virtual ~ZipLibrary() = default;

    virtual std::int32_t ZpInit(const ZIPUSERFUNCTIONS& functions) = 0;
    virtual std::int32_t ZpSetOptions(const ZPOPT& options) = 0;
    virtual std::int32_t ZpArchive(const ZCL& names) = 0;

    virtual void UzpVersion2(UzpVer2& version) = 0;
    virtual std::int32_t Wiz_SingleEntryUnzip(std::int32_t ifnc, const UnzipNameBlock& ifnv,
                                              std::int32_t xfnc, const UnzipNameBlock& xfnv,
                                              const DCL& options, USERFUNCTIONS& functions) = 0;
};
