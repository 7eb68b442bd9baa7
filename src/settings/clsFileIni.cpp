#include "settings/clsFileIni.h"

#include "settings/IniText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace {

// A missing file reads as empty text; nullopt means one that exists but cannot be read.
std::optional<QByteArray> ReadAll(const QString& path)
{
    if (path.isEmpty())
        return QByteArray();
    const QFileInfo info(path);
    if (!info.exists())
        return QByteArray();
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

bool clsFileIni::Save(const QByteArray& bytes) const
{
    QSaveFile file(m_fileIni);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool clsFileIni::Edit(const std::function<bool(IniText&)>& edit) const
{
    if (m_fileIni.isEmpty())
        return false;
    const std::optional<QByteArray> bytes = ReadAll(m_fileIni);
    if (!bytes)
        return false; // a file we cannot read must not be replaced by what the edit wrote
    IniText text(*bytes);
    if (!edit(text))
        return true;
    return Save(text.Bytes());
}

IniText clsFileIni::ReadText() const
{
    return IniText(ReadAll(m_fileIni).value_or(QByteArray()));
}

QString clsFileIni::WithinReadLimit(QString value)
{
    if (value.size() > ReadLimit) {
        qsizetype keep = ReadLimit;
        if (value[keep - 1].isHighSurrogate())
            --keep;
        value.truncate(keep);
    }
    return value;
}

bool clsFileIni::AddToINI()
{
    if (m_section.trimmed().isEmpty() || m_key.trimmed().isEmpty())
        return false;
    return Edit([this](IniText& text) {
        text.SetValue(m_section, m_key, m_description);
        return true;
    });
}

QString clsFileIni::ReadFromINI()
{
    m_description = WithinReadLimit(ReadText().Value(m_section, m_key).value_or(QString()));
    return m_description;
}

bool clsFileIni::DelFromINI()
{
    return Edit([this](IniText& text) { return text.ClearSection(m_section); });
}
