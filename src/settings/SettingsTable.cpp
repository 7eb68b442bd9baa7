#include "settings/SettingsTable.h"

#include "settings/IniText.h"
#include "settings/clsFileIni.h"
#include "util/VbNumber.h"

#include <array>

namespace SettingsTable {

namespace {

using S = GeneralSettings;
using T = Type;
using E = Editor;
using R = ReadAt;
constexpr const char16_t* General = u"General";
constexpr const char16_t* Messages = u"Messages";

// clang-format off
constexpr auto kRows = std::to_array<Row>({
    // section, key, type, default, editor, read at, field (a Number's, or {} and a text's)
    {General,  u"Startup",            T::Number,       u"0",  E::General,  R::Start,    &S::Startup},
    {General,  u"Minimized",          T::Number,       u"0",  E::General,  R::Start,    &S::Minimized},
    {General,  u"Sound",              T::Number,       u"0",  E::General,  R::Start,    &S::Sound},
    // Under --headless a missing FileLog counts as on (HostContext::LoadSettings).
    {General,  u"FileLog",            T::Number,       u"0",  E::General,  R::Start,    &S::FileLog},
    {General,  u"RunFile",            T::Number,       u"0",  E::General,  R::Start,    &S::RunFile},
    {General,  u"RunFilePath",        T::Text,         u"",   E::General,  R::Start,    {}, &S::RunFilePath},
    {General,  u"CheckInBox",         T::Number,       u"0",  E::General,  R::Start,    &S::CheckInBox},
    {General,  u"CheckLckUser",       T::Number,       u"0",  E::General,  R::Start,    &S::CheckLckUser},
    {General,  u"SendFlags",          T::Number,       u"0",  E::General,  R::Start,    &S::SendFlags},
    {General,  u"ExpSinc",            T::Number,       u"0",  E::General,  R::Start,    &S::ExpSinc},
    {General,  u"FtpPort",            T::NumberText,   u"21", E::General,  R::Start,    {}, &S::FtpPort},
    {General,  u"FtpMinDataPort",     T::NumberText,   u"0",  E::General,  R::Start,    {}, &S::FtpMinDataPort},
    {General,  u"FtpMaxDataPort",     T::NumberText,   u"0",  E::General,  R::Start,    {}, &S::FtpMaxDataPort},
    {General,  u"LanIP",              T::Text,         u"",   E::General,  R::Start,    {}, &S::LanIP},
    {General,  u"WanIP",              T::Text,         u"",   E::General,  R::Start,    {}, &S::WanIP},
    // Empty: <program folder>/Users (HostContext::LoadSettings).
    {General,  u"UsersPath",          T::Text,         u"",   E::General,  R::Start,    {}, &S::UsersPath},
    // Empty: the program folder (HostContext::LoadSettings).
    {General,  u"DBPath",             T::Text,         u"",   E::General,  R::Start,    {}, &S::DBPath},
    {General,  u"FtpTls",             T::Policy,       u"1",  E::Security, R::FtpStart, {}, &S::FtpTls},
    // Both empty: a certificate the host makes in the program folder (FtpTlsSetup).
    {General,  u"FtpCertFile",        T::TrimmedText,  u"",   E::Security, R::FtpStart, {}, &S::FtpCertFile},
    {General,  u"FtpKeyFile",         T::TrimmedText,  u"",   E::Security, R::FtpStart, {}, &S::FtpKeyFile},
    // Empty or 0: no implicit FTPS.
    {General,  u"FtpImplicitTlsPort", T::TrimmedText,  u"",   E::Security, R::FtpStart, {}, &S::FtpImplicitTlsPort},
    // Empty: every address.
    {General,  u"FtpBindIP",          T::TrimmedText,  u"",   E::None,     R::FtpStart, {}, &S::FtpBindIP},
    // Empty: the engine's own limits on connections, in all and per address.
    {General,  u"FtpMaxConnections",  T::TrimmedText,  u"",   E::None,     R::FtpStart, {}, &S::FtpMaxConnections},
    {General,  u"FtpMaxPerAddress",   T::TrimmedText,  u"",   E::None,     R::FtpStart, {}, &S::FtpMaxPerAddress},
    // Empty: WanIpLookup's own page.
    {General,  u"WanIPUrl",           T::TrimmedText,  u"",   E::None,     R::FtpStart, {}, &S::WanIPUrl},
    // The recipients of the notices live in HostContext::messageRecipients().
    {Messages, u"User",               T::NumberedList, u"",   E::Messages, R::Start},
});
// clang-format on

const Row& RecipientsRow()
{
    return kRows.back();
}

// The field's value from the text of the file (or the default, for a blank one).
void Assign(const Row& row, const QString& value, GeneralSettings& settings)
{
    switch (row.type) {
    case T::Number:
        settings.*row.number = LeadingInteger(value);
        break;
    case T::NumberText:
        settings.*row.text =
            LeadingNumber(value) == 0.0 ? QString::fromUtf16(row.defaultText) : LeadingNumberText(value);
        break;
    case T::Text:
        settings.*row.text = value;
        break;
    case T::TrimmedText:
    case T::Policy:
        settings.*row.text = value.trimmed();
        break;
    case T::NumberedList:
        break;
    }
}

// Whether the row is read by a load of `which`.
bool ReadBy(const Row& row, ReadAt which)
{
    return row.type != T::NumberedList && (which == ReadAt::Start || row.readAt == which);
}

// Answers whether the value was missing or blank.
bool LoadRow(const Row& row, const IniText& text, GeneralSettings& settings)
{
    const QString section = QString::fromUtf16(row.section);
    const QString value =
        clsFileIni::WithinReadLimit(text.Value(section, QString::fromUtf16(row.key)).value_or(QString()));
    const bool blank = value.trimmed().isEmpty();
    Assign(row, blank ? QString::fromUtf16(row.defaultText) : value, settings);
    return blank;
}

QString Written(const Row& row, const GeneralSettings& settings)
{
    return row.type == T::Number ? QString::number(settings.*row.number) : settings.*row.text;
}

const Row* Find(const QString& key)
{
    for (const Row& row : kRows) {
        if (row.type != T::NumberedList && key.compare(QString::fromUtf16(row.key), Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

clsFileIni FileAccess(const QString& file)
{
    clsFileIni ini;
    ini.SetFileINI(file);
    return ini;
}

} // namespace

std::span<const Row> Rows()
{
    return kRows;
}

QStringList Load(const QString& file, GeneralSettings& settings, ReadAt which)
{
    const IniText text = FileAccess(file).ReadText();
    QStringList blank;
    for (const Row& row : kRows) {
        if (ReadBy(row, which) && LoadRow(row, text, settings))
            blank.append(QString::fromUtf16(row.key));
    }
    return blank;
}

void LoadKey(const QString& file, const QString& key, GeneralSettings& settings)
{
    if (const Row* row = Find(key))
        LoadRow(*row, FileAccess(file).ReadText(), settings);
}

void Save(const QString& file, const GeneralSettings& settings)
{
    FileAccess(file).Edit([&settings](IniText& text) {
        for (const Row& row : kRows) {
            if (row.editor == Editor::General || row.editor == Editor::Security)
                text.SetValue(QString::fromUtf16(row.section), QString::fromUtf16(row.key),
                              Written(row, settings));
        }
        return true;
    });
}

void SaveKey(const QString& file, const QString& key, const GeneralSettings& settings)
{
    const Row* row = Find(key);
    if (!row)
        return;
    FileAccess(file).Edit([&](IniText& text) {
        text.SetValue(QString::fromUtf16(row->section), QString::fromUtf16(row->key),
                      Written(*row, settings));
        return true;
    });
}

QStringList LoadRecipients(const QString& file)
{
    const Row& row = RecipientsRow();
    const IniText text = FileAccess(file).ReadText();
    QStringList recipients;
    for (int index = 0;; ++index) {
        const QString name = clsFileIni::WithinReadLimit(
            text.Value(QString::fromUtf16(row.section), QString::fromUtf16(row.key) + QString::number(index))
                .value_or(QString()));
        if (name.isEmpty())
            return recipients;
        recipients.append(name);
    }
}

void SaveRecipients(const QString& file, const QStringList& recipients)
{
    const Row& row = RecipientsRow();
    FileAccess(file).Edit([&](IniText& text) {
        const QString section = QString::fromUtf16(row.section);
        bool changed = text.ClearSection(section);
        for (qsizetype i = 0; i < recipients.size() && !recipients[i].isEmpty(); ++i) {
            text.SetValue(section, QString::fromUtf16(row.key) + QString::number(i), recipients[i]);
            changed = true;
        }
        return changed;
    });
}

std::optional<int> TlsPolicy(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return DefaultTlsPolicy;
    bool numeric = false;
    const int policy = trimmed.toInt(&numeric);
    if (!numeric || policy < 0 || policy > 3)
        return std::nullopt;
    return policy;
}

} // namespace SettingsTable

GeneralSettings::GeneralSettings()
{
    for (const SettingsTable::Row& row : SettingsTable::Rows()) {
        if (row.type != SettingsTable::Type::NumberedList)
            SettingsTable::Assign(row, QString::fromUtf16(row.defaultText), *this);
    }
}
