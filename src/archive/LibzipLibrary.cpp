#include "LibzipLibrary.h"

#include "ArchiveBuilder.h"
#include "ArchiveExtractor.h"

#include <zip.h>
#include <zlib.h>

// zlib spells its version query as a macro of the same name as the record's field.
#undef zlib_version

LibzipLibrary::LibzipLibrary(ExtractionLimits limits) : m_limits(limits) {}

std::int32_t LibzipLibrary::ZpInit(const ZIPUSERFUNCTIONS& functions)
{
    m_zipFunctions = functions;
    return 1;
}

std::int32_t LibzipLibrary::ZpSetOptions(const ZPOPT& options)
{
    m_zipOptions = options;
    return 1;
}

std::int32_t LibzipLibrary::ZpArchive(const ZCL& names)
{
    return ArchiveBuilder(m_zipFunctions, m_zipOptions).Build(names);
}

void LibzipLibrary::UzpVersion2(UzpVer2& version)
{
    version = UzpVer2();
    version.structlen = sizeof(UzpVer2);
    version.betalevel = QString();
    version.date = QStringLiteral(__DATE__);
    version.zlib_version = QString::fromLatin1(zlibVersion());
    version.unzip = {6, 0, 0, 0};
    version.windll = {6, 0, 0, 0};
}

std::int32_t LibzipLibrary::Wiz_SingleEntryUnzip(std::int32_t ifnc, const UnzipNameBlock& ifnv,
                                                 std::int32_t xfnc, const UnzipNameBlock& xfnv,
                                                 const DCL& options, USERFUNCTIONS& functions)
{
    m_report = ExtractionReport();
    ArchiveExtractor extractor(options, functions, m_limits, m_report);
    return extractor.Run(ifnc, ifnv, xfnc, xfnv);
}
