#pragma once

#include "ExtractionLimits.h"
#include "ExtractionReport.h"
#include "ZipLibrary.h"

// The zip-library interface on libzip. One object per job: ZpInit and ZpSetOptions keep their
// records here for the ZpArchive that follows.
class LibzipLibrary final : public ZipLibrary
{
public:
    explicit LibzipLibrary(ExtractionLimits limits = {});

    std::int32_t ZpInit(const ZIPUSERFUNCTIONS& functions) override;
    std::int32_t ZpSetOptions(const ZPOPT& options) override;
    std::int32_t ZpArchive(const ZCL& names) override;

    void UzpVersion2(UzpVer2& version) override;
    std::int32_t Wiz_SingleEntryUnzip(std::int32_t ifnc, const UnzipNameBlock& ifnv, std::int32_t xfnc,
                                      const UnzipNameBlock& xfnv, const DCL& options,
                                      USERFUNCTIONS& functions) override;

    // What the last extraction found besides its result.
    const ExtractionReport& LastExtraction() const { return m_report; }

private:
    ExtractionLimits m_limits;
    ExtractionReport m_report;
    ZIPUSERFUNCTIONS m_zipFunctions;
    ZPOPT m_zipOptions;
};
