#pragma once

#include <QString>

#include <functional>

class IniText;

// Accessor for one key of one section of an INI file: set the fields, then call an operation.
// The fields keep their values between calls. Nothing is reported to the caller: a file that cannot
// be read reads as empty text, one that cannot be written is left as it was.
class clsFileIni final
{
public:
    static constexpr qsizetype ReadLimit = 254; // the most characters a read answers

    const QString& FileINI() const { return m_fileIni; }
    void SetFileINI(const QString& strFileIni) { m_fileIni = strFileIni; }
    const QString& Section() const { return m_section; }
    void SetSection(const QString& strSection) { m_section = strSection; }
    const QString& Key() const { return m_key; }
    void SetKey(const QString& strKey) { m_key = strKey; }
    const QString& Description() const { return m_description; }
    void SetDescription(const QString& strDescription) { m_description = strDescription; }

    // Writes Key=Description into Section of FileINI (creating key, section and file as needed).
    // Returns whether the file was written; a write never leaves a half-written file.
    bool AddToINI();

    // Reads Key of Section into Description (at most ReadLimit characters) and answers it.
    QString ReadFromINI();

    // Removes every key of Section.
    bool DelFromINI();

    // The whole of FileINI, for a reader of many keys: one read instead of one per key.
    IniText ReadText() const;
    // Applies `edit` to the whole of FileINI and writes the file once, when `edit` answers that it
    // changed something. Returns false when the file could not be read or written.
    bool Edit(const std::function<bool(IniText&)>& edit) const;
    // A value as a read answers it: at most ReadLimit characters, never half a surrogate pair.
    static QString WithinReadLimit(QString value);

private:
    bool Save(const QByteArray& bytes) const;

    QString m_fileIni;
    QString m_section;
    QString m_key;
    QString m_description;
};
