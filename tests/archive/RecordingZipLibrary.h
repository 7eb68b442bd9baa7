#pragma once

#include "archive/ZipLibrary.h"

#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

// Keeps what the archive classes hand to the zip library, and answers with set results. It can
// print through the callbacks it was given and fail a chosen entry, as a missing entry would.
class RecordingZipLibrary final : public ZipLibrary
{
public:
    QStringList calls;
    ZPOPT options;
    std::int32_t argc = -1;
    QString zipFileName;
    std::vector<QString> names;
    DCL unzipOptions;
    std::int32_t ifnc = -1;
    std::int32_t xfnc = -1;
    bool listsEmpty = false;

    std::int32_t archiveResult = 0;
    std::int32_t unzipResult = 0;
    QString failingEntry;
    // Printed during ZpArchive / Wiz_SingleEntryUnzip, one callback per piece (with its length).
    std::vector<QByteArray> printPieces;
    // Run inside Wiz_SingleEntryUnzip with the callbacks it was given.
    std::function<void(USERFUNCTIONS&)> duringUnzip;

    std::int32_t ZpInit(const ZIPUSERFUNCTIONS& functions) override
    {
        enter(QStringLiteral("ZpInit"));
        m_zipFunctions = functions;
        return 1;
    }
    std::int32_t ZpSetOptions(const ZPOPT& value) override
    {
        enter(QStringLiteral("ZpSetOptions"));
        options = value;
        return 1;
    }
    std::int32_t ZpArchive(const ZCL& zcl) override
    {
        enter(QStringLiteral("ZpArchive"));
        argc = zcl.argc;
        zipFileName = zcl.lpszZipFN;
        names.assign(zcl.FNV->begin(), zcl.FNV->end());
        for (const QByteArray& piece : printPieces)
            m_zipFunctions.print(piece.constData(), static_cast<unsigned long>(piece.size()));
        return archiveResult;
    }
    void UzpVersion2(UzpVer2& version) override
    {
        enter(QStringLiteral("UzpVersion2"));
        version.structlen = sizeof(UzpVer2);
    }
    std::int32_t Wiz_SingleEntryUnzip(std::int32_t extractCount, const UnzipNameBlock& ifnv,
                                      std::int32_t excludeCount, const UnzipNameBlock& xfnv, const DCL& value,
                                      USERFUNCTIONS& functions) override
    {
        enter(QStringLiteral("Wiz_SingleEntryUnzip"));
        ifnc = extractCount;
        xfnc = excludeCount;
        listsEmpty = std::all_of(ifnv.begin(), ifnv.end(), [](const QString& s) { return s.isNull(); }) &&
                     std::all_of(xfnv.begin(), xfnv.end(), [](const QString& s) { return s.isNull(); });
        unzipOptions = value;
        for (const QByteArray& piece : printPieces)
            functions.print(piece.constData(), static_cast<unsigned long>(piece.size()));
        if (duringUnzip)
            duringUnzip(functions);
        return unzipResult;
    }

private:
    void enter(const QString& entry)
    {
        calls.append(entry);
        if (entry == failingEntry)
            throw std::runtime_error("entry not found in the library");
    }

    ZIPUSERFUNCTIONS m_zipFunctions;
};
