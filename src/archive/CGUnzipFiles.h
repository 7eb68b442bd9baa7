#pragma once

#include "ZipLibrary.h"
#include "ZipUnzip.h"

#include <QString>

#include <cstdint>
#include <memory>

// Unpacks one ZIP archive into a folder. One object per job; it may live on any thread.
class CGUnzipFiles final
{
public:
    // Uses the libzip implementation with its default limits.
    CGUnzipFiles();
    explicit CGUnzipFiles(std::shared_ptr<ZipLibrary> library);

    bool ExtractNewer() const { return m_ExtractNewer == 1; }
    void setExtractNewer(bool bExtractNewer) { m_ExtractNewer = bExtractNewer ? 1 : 0; }
    bool SpaceToUnderScore() const { return m_SpaceToUnderScore == 1; }
    void setSpaceToUnderScore(bool bConvert) { m_SpaceToUnderScore = bConvert ? 1 : 0; }
    bool PromptOverwrite() const { return m_PromptOverwrite == 1; }
    void setPromptOverwrite(bool bPrompt) { m_PromptOverwrite = bPrompt ? 1 : 0; }
    std::int32_t MessageLevel() const { return m_MessageLevel; }
    void setMessageLevel(std::int32_t iLevel) { m_MessageLevel = iLevel; }
    bool WriteToStdOut() const { return m_WriteToStdOut == 1; }
    void setWriteToStdOut(bool bWrite) { m_WriteToStdOut = bWrite ? 1 : 0; }
    bool TestZip() const { return m_TestZip == 1; }
    void setTestZip(bool bTest) { m_TestZip = bTest ? 1 : 0; }
    std::int32_t ExtractList() const { return m_ExtractList; }
    void setExtractList(std::int32_t zExType) { m_ExtractList = zExType; }
    bool ExtractOnlyNewer() const { return m_ExtractOnlyNewer == 1; }
    void setExtractOnlyNewer(bool bOnlyNewer) { m_ExtractOnlyNewer = bOnlyNewer ? 1 : 0; }
    bool DisplayComment() const { return m_DisplayComment == 1; }
    void setDisplayComment(bool bDisplay) { m_DisplayComment = bDisplay ? 1 : 0; }
    bool HonorDirectories() const { return m_HonorDirectories == 1; }
    void setHonorDirectories(bool bHonor) { m_HonorDirectories = bHonor ? 1 : 0; }
    bool OverWriteFiles() const { return m_OverWriteFiles == 1; }
    void setOverWriteFiles(bool bOverWrite) { m_OverWriteFiles = bOverWrite ? 1 : 0; }
    bool ConvertCRtoCRLF() const { return m_ConvertCRtoCRLF == 1; }
    void setConvertCRtoCRLF(bool bConvert) { m_ConvertCRtoCRLF = bConvert ? 1 : 0; }
    bool Verbose() const { return m_Verbose == 1; }
    void setVerbose(bool bVerbose) { m_Verbose = bVerbose ? 1 : 0; }
    bool CaseSensitive() const { return m_CaseSensitive == 1; }
    void setCaseSensitive(bool bCaseSensitive) { m_CaseSensitive = bCaseSensitive ? 1 : 0; }
    std::int32_t Privilege() const { return m_Privilege; }
    void setPrivilege(std::int32_t zPriv) { m_Privilege = zPriv; }
    QString ZipFileName() const { return m_ZipFileName; }
    void setZipFileName(const QString& sZipFileName) { m_ZipFileName = sZipFileName; }
    QString ExtractDir() const { return m_ExtractDir; }
    void setExtractDir(const QString& sExtractDir) { m_ExtractDir = sExtractDir; }

    // The library's result code: 0 for success; otherwise GetLastMessage() explains it.
    // Throws ObjectError with source "CGUnZipFiles::Unzip" when the call itself fails.
    std::int32_t Unzip(const QString& sZipFileName = QString(), const QString& sExtractDir = QString());
    QString GetLastMessage() const { return m_state.LastMessage; }

    // The run state of this job; set state().questions to answer the password and overwrite questions.
    ZipUnzipState& state() { return m_state; }

private:
    std::shared_ptr<ZipLibrary> m_library;
    ZipUnzipState m_state;
    std::int16_t m_ExtractNewer = 0;
    std::int16_t m_SpaceToUnderScore = 0;
    std::int16_t m_PromptOverwrite = 0;
    std::int32_t m_MessageLevel = 2;
    std::int16_t m_WriteToStdOut = 0;
    std::int16_t m_TestZip = 0;
    std::int32_t m_ExtractList = 0;
    std::int16_t m_ExtractOnlyNewer = 0;
    std::int16_t m_DisplayComment = 0;
    std::int16_t m_HonorDirectories = 1;
    std::int16_t m_OverWriteFiles = 1;
    std::int16_t m_ConvertCRtoCRLF = 0;
    std::int16_t m_Verbose = 0;
    std::int16_t m_CaseSensitive = 1;
    std::int32_t m_Privilege = 0;
    QString m_ZipFileName;
    QString m_ExtractDir;
};
