#include "CGUnzipFiles.h"

#include "LibzipLibrary.h"
#include "PassOnError.h"
#include "util/ObjectError.h"

#include <limits>

namespace {

// The numeric options travel as 16-bit values; a value that does not fit fails the call.
std::int16_t narrow(std::int32_t value)
{
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        throw ObjectError(6, QString(), QStringLiteral("Overflow"));
    return static_cast<std::int16_t>(value);
}

} // namespace

CGUnzipFiles::CGUnzipFiles() : CGUnzipFiles(std::make_shared<LibzipLibrary>()) {}

CGUnzipFiles::CGUnzipFiles(std::shared_ptr<ZipLibrary> library) : m_library(std::move(library)) {}

std::int32_t CGUnzipFiles::Unzip(const QString& sZipFileName, const QString& sExtractDir)
{
    try {
        if (!sZipFileName.isEmpty())
            m_ZipFileName = sZipFileName;
        if (!sExtractDir.isEmpty())
            m_ExtractDir = sExtractDir;
        const std::int16_t privilege = narrow(m_Privilege);
        const std::int16_t extractList = narrow(m_ExtractList);
        const std::int16_t messageLevel = narrow(m_MessageLevel);
        return ZipUnzip::VBUnzip(m_state, *m_library, m_ZipFileName, m_ExtractDir, m_ExtractNewer,
                                 m_SpaceToUnderScore, m_PromptOverwrite, messageLevel, m_WriteToStdOut,
                                 m_TestZip, extractList, m_ExtractOnlyNewer, m_DisplayComment,
                                 m_HonorDirectories, m_OverWriteFiles, m_ConvertCRtoCRLF, m_Verbose,
                                 m_CaseSensitive, privilege);
    } catch (...) {
        PassOnError(QStringLiteral("CGUnZipFiles::Unzip"));
    }
}
