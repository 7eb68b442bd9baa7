#pragma once

#include "settings/GeneralSettings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// Every key of Velmaris.ini in one table: section, key, type, default, the GeneralSettings field
// it lives in, who edits it and when it is read. Every reader and the settings window's writer go
// through it. A new setting is one field of GeneralSettings and one row in SettingsTable.cpp
// (and, when the settings window edits it, its control, which fills the field before Save).
namespace SettingsTable {

enum class Type
{
    Number,       // int: the leading number, rounded, halves to even; written as a decimal
    NumberText,   // text: the leading number back to its shortest decimal text; one reading as
                  // 0 takes the default
    Text,         // text as read (the file's blanks around it dropped, one pair of quotes removed)
    TrimmedText,  // text as read, without blanks inside the quotes either
    Policy,       // text: the TLS policy 0-3, trimmed (see TlsPolicy)
    NumberedList, // section of keys <key>0, <key>1, ... up to the first empty one
};

enum class Editor
{
    None,     // no control of the settings window
    General,  // tab "Generale"
    Security, // tab "Sicurezza"
    Messages, // tab "Messaggi"
};

enum class ReadAt
{
    Start,    // read by the host at start-up only
    FtpStart, // read at start-up and again at every FTP start, so a change needs no restart
};

struct Row
{
    const char16_t* section;
    const char16_t* key;
    Type type;
    const char16_t* defaultText; // for a missing or blank value
    Editor editor;
    ReadAt readAt;
    // Where the value lives: `number` for a Number, `text` for the other types but NumberedList.
    int GeneralSettings::*number = nullptr;
    QString GeneralSettings::*text = nullptr;
};

// Every row, in the order the settings window writes them.
std::span<const Row> Rows();

// Reads the rows of section "General" from `file` with one read of the file: every row for
// ReadAt::Start, only the FtpStart rows for ReadAt::FtpStart. A missing or blank value takes the
// row's default. Answers the keys that were missing or blank, in table order.
QStringList Load(const QString& file, GeneralSettings& settings, ReadAt which);
// Reads one key of section "General".
void LoadKey(const QString& file, const QString& key, GeneralSettings& settings);

// Writes every row the settings window edits (tabs "Generale" and "Sicurezza"), in table order,
// with one write of the file; other keys and sections stay as they are.
void Save(const QString& file, const GeneralSettings& settings);
// Writes one key of section "General".
void SaveKey(const QString& file, const QString& key, const GeneralSettings& settings);

// Section "Messages": the recipients of the notices, up to the first empty one.
QStringList LoadRecipients(const QString& file);
// Replaces the section with the list, up to its first empty line.
void SaveRecipients(const QString& file, const QStringList& recipients);

// FtpTls as a policy; nullopt for a text that is no policy. Empty is the default.
inline constexpr int DefaultTlsPolicy = 1;
std::optional<int> TlsPolicy(const QString& text);

} // namespace SettingsTable
