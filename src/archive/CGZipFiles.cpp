#include "CGZipFiles.h"

#include "LibzipLibrary.h"
#include "PassOnError.h"
#include "util/ObjectError.h"

namespace {

const QString FixedFirstEntry = QStringLiteral("querty");

} // namespace

CGZipFiles::CGZipFiles() : CGZipFiles(std::make_shared<LibzipLibrary>()) {}

CGZipFiles::CGZipFiles(std::shared_ptr<ZipLibrary> library) : m_library(std::move(library))
{
    m_state.yieldToEventLoop = ZipUnzip::YieldOnApplicationThread;
    ResetList();
}

void CGZipFiles::ResetList()
{
    m_files = QStringList{FixedFirstEntry};
}

qsizetype CGZipFiles::IndexOf(const QString& key) const
{
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (m_files.at(i).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::int32_t CGZipFiles::ZipFileCount() const
{
    return static_cast<std::int32_t>(m_files.size()) - 1;
}

bool CGZipFiles::TestFile()
{
    if (m_files.size() <= ZipNameSlots)
        return false;
    ResetList();
    return true;
}

void CGZipFiles::AddFile(const QString& sFileName)
{
    if (IndexOf(sFileName) >= 0)
        throw ObjectError(ErrorAlreadyInList, QStringLiteral("CGZip::AddFile"),
                          QStringLiteral("File is already in Zip List"));
    m_files.append(sFileName);
}

void CGZipFiles::RemoveFile(const QString& sFileName)
{
    const qsizetype index = IndexOf(sFileName);
    if (index < 0)
        throw ObjectError(ErrorNotInList, QStringLiteral("CGZip::RemoveFile"),
                          QStringLiteral("File is not in Zip List"));
    m_files.removeAt(index);
}

std::int32_t CGZipFiles::MakeZipFile()
{
    try {
        if (m_files.size() > ZipNameSlots)
            throw ObjectError(9, QString(), QStringLiteral("Subscript out of range"));
        ZipNameBlock names;
        std::copy(m_files.cbegin(), m_files.cend(), names.begin());
        return ZipUnzip::VBZip(m_state, *m_library, static_cast<std::int16_t>(m_files.size()), m_ZipFileName,
                               names, 0, m_RecurseFolders, m_UpdatingZip, 0, m_RootDirectory, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0);
    } catch (...) {
        PassOnError(QStringLiteral("CGZipFiles::MakeZipFile"));
    }
}
