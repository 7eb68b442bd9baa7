#pragma once

#include "ZipLibrary.h"
#include "ZipUnzip.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Builds one ZIP archive: set ZipFileName, AddFile each path (patterns "*" and "*.*" take every
// file of a folder), MakeZipFile. One object per job; it may live on any thread.
class CGZipFiles final
{
public:
    // Uses the libzip implementation.
    CGZipFiles();
    explicit CGZipFiles(std::shared_ptr<ZipLibrary> library);

    bool RecurseFolders() const { return m_RecurseFolders == 1; }
    void setRecurseFolders(bool bRecurse) { m_RecurseFolders = bRecurse ? 1 : 0; }
    QString ZipFileName() const { return m_ZipFileName; }
    void setZipFileName(const QString& sZipFileName) { m_ZipFileName = sZipFileName; }
    bool Encrypted() const { return m_Encrypted == 1; }
    void setEncrypted(bool bEncrypt) { m_Encrypted = bEncrypt ? 1 : 0; }
    bool IncludeSystemFiles() const { return m_IncludeSystemFiles == 1; }
    void setIncludeSystemFiles(bool bInclude) { m_IncludeSystemFiles = bInclude ? 1 : 0; }
    std::int32_t ZipFileCount() const;
    QString RootDirectory() const { return m_RootDirectory; }
    void setRootDirectory(const QString& sRootDir) { m_RootDirectory = sRootDir; }
    bool UpdatingZip() const { return m_UpdatingZip == 1; }
    void setUpdatingZip(bool bUpdating) { m_UpdatingZip = bUpdating ? 1 : 0; }

    // True when the list held more than 1000 entries and has been reset.
    bool TestFile();
    // Throws ObjectError 0x800407D1 "File is already in Zip List" for a name already listed (any case).
    void AddFile(const QString& sFileName);
    // Throws ObjectError 0x800407D2 "File is not in Zip List".
    void RemoveFile(const QString& sFileName);
    // The library's result code: 0 for success; otherwise GetLastMessage() explains it.
    std::int32_t MakeZipFile();
    QString GetLastMessage() const { return m_state.LastMessage; }

    // The run state of this job (questions, event-loop yield).
    ZipUnzipState& state() { return m_state; }

    static constexpr std::int32_t ErrorAlreadyInList = static_cast<std::int32_t>(0x800407D1u);
    static constexpr std::int32_t ErrorNotInList = static_cast<std::int32_t>(0x800407D2u);

private:
    void ResetList();
    qsizetype IndexOf(const QString& key) const;

    std::shared_ptr<ZipLibrary> m_library;
    ZipUnzipState m_state;
    QStringList m_files;
    std::int16_t m_RecurseFolders = 0;
    QString m_ZipFileName;
    std::int16_t m_Encrypted = 0;
    std::int16_t m_IncludeSystemFiles = 0;
    QString m_RootDirectory = QStringLiteral("\\");
    std::int16_t m_UpdatingZip = 0;
};
