#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The text of one INI file, kept as the bytes it was read from so that an edit changes only the
// lines it touches. Lines may end in CR LF or LF; new lines take the file's own line end.
// Text is UTF-8, or Windows-1252 for a file that is not valid UTF-8; such a file is rewritten
// whole as UTF-8 when it must take a character Windows-1252 has not.
class IniText final
{
public:
    explicit IniText(QByteArray bytes = {});

    // The value of `key` in `section` (both matched without regard to letter case), blanks around it
    // dropped and one pair of enclosing quotes removed; nullopt when the section or key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;

    // Replaces the key's line, appends the key to its section, or the section to the text.
    void SetValue(const QString& section, const QString& key, const QString& value);

    // Removes every entry of the section; its header and its comment lines stay.
    // Returns false when there was nothing to change.
    bool ClearSection(const QString& section);

    const QByteArray& Bytes() const { return m_bytes; }

private:
    struct Line
    {
        qsizetype begin; // offset of the first byte
        qsizetype end;   // offset after the text, before the line end
        qsizetype next;  // offset of the following line
    };
    struct Section
    {
        qsizetype header = -1;    // line index of the header, -1 when not found
        qsizetype lastEntry = -1; // last non-blank line of the section (the header when none)
        qsizetype limit = 0;      // line index after the section
    };

    void Parse();
    QString LineText(const Line& line) const;
    Section FindSection(const QString& section) const;
    static std::optional<QString> SectionName(const QString& text);
    static bool SplitEntry(const QString& text, QString& key, QString& value);
    QByteArray Encode(const QString& text) const;
    void HoldAsUtf8(const QString& text);
    QByteArray LineEnd() const;
    void Replace(qsizetype from, qsizetype to, const QByteArray& with);

    QByteArray m_bytes;
    bool m_utf8 = true;
    QList<Line> m_lines;
};
