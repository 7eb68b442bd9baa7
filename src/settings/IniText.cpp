#include "settings/IniText.h"

#include "util/Windows1252.h"

namespace {

// A value or name with a line break would write extra lines into the file.
QString OneLine(const QString& text)
{
    QString line = text;
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

// Reading takes one pair of quotes off a value that begins and ends with it; such a value (a
// command line such as "/opt/Ufficio Dati/importa" -c "Dati 2027") is written inside one more
// pair, so it reads back whole.
bool QuotedAtBothEnds(const QString& value)
{
    return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
           value.back() == value.front();
}

QString Stored(const QString& value)
{
    const QString trimmed = value.trimmed();
    return QuotedAtBothEnds(trimmed) ? trimmed.front() + value + trimmed.front() : value;
}

} // namespace

IniText::IniText(QByteArray bytes) : m_bytes(std::move(bytes)), m_utf8(IsValidUtf8(m_bytes))
{
    Parse();
}

void IniText::Parse()
{
    m_lines.clear();
    qsizetype begin = 0;
    while (begin < m_bytes.size()) {
        const qsizetype newline = m_bytes.indexOf('\n', begin);
        Line line{};
        line.begin = begin;
        if (newline < 0) {
            line.end = m_bytes.size();
            line.next = m_bytes.size();
        } else {
            line.end = (newline > begin && m_bytes[newline - 1] == '\r') ? newline - 1 : newline;
            line.next = newline + 1;
        }
        m_lines.append(line);
        begin = line.next;
    }
}

QString IniText::LineText(const Line& line) const
{
    const QByteArray bytes = m_bytes.mid(line.begin, line.end - line.begin);
    QString text = m_utf8 ? QString::fromUtf8(bytes) : DecodeWindows1252(bytes);
    if (line.begin == 0 && text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

std::optional<QString> IniText::SectionName(const QString& text)
{
    const QString line = text.trimmed();
    if (!line.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = line.lastIndexOf(u']');
    if (close < 1)
        return std::nullopt;
    return line.mid(1, close - 1).trimmed();
}

bool IniText::SplitEntry(const QString& text, QString& key, QString& value)
{
    const QString line = text.trimmed();
    if (line.isEmpty() || line.startsWith(u';'))
        return false;
    const qsizetype equals = line.indexOf(u'=');
    key = (equals < 0 ? line : line.left(equals)).trimmed();
    value = equals < 0 ? QString() : line.mid(equals + 1).trimmed();
    return !key.isEmpty();
}

IniText::Section IniText::FindSection(const QString& section) const
{
    Section found;
    const QString wanted = section.trimmed();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const std::optional<QString> name = SectionName(LineText(m_lines[i]));
        if (!name)
            continue;
        if (found.header >= 0) {
            found.limit = i;
            return found;
        }
        if (name->compare(wanted, Qt::CaseInsensitive) == 0) {
            found.header = i;
            found.lastEntry = i;
        }
    }
    if (found.header >= 0)
        found.limit = m_lines.size();
    return found;
}

std::optional<QString> IniText::Value(const QString& section, const QString& key) const
{
    Section found = FindSection(section);
    if (found.header < 0)
        return std::nullopt;
    const QString wanted = key.trimmed();
    for (qsizetype i = found.header + 1; i < found.limit; ++i) {
        QString name;
        QString value;
        if (!SplitEntry(LineText(m_lines[i]), name, value) || name.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (QuotedAtBothEnds(value))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

QByteArray IniText::Encode(const QString& text) const
{
    return m_utf8 ? text.toUtf8() : EncodeWindows1252(text);
}

QByteArray IniText::LineEnd() const
{
    const qsizetype newline = m_bytes.indexOf('\n');
    if (newline > 0 && m_bytes[newline - 1] == '\r')
        return QByteArrayLiteral("\r\n");
    if (newline >= 0)
        return QByteArrayLiteral("\n");
    return QByteArrayLiteral("\r\n");
}

void IniText::Replace(qsizetype from, qsizetype to, const QByteArray& with)
{
    m_bytes.replace(from, to - from, with);
    Parse();
}

void IniText::HoldAsUtf8(const QString& text)
{
    if (m_utf8 || DecodeWindows1252(EncodeWindows1252(text)) == text)
        return;
    // Windows-1252 maps every byte to a character of its own, so each value already in the file
    // reads back the same from its UTF-8 form; a file in one encoding throughout is what the
    // reader recognises.
    m_bytes = DecodeWindows1252(m_bytes).toUtf8();
    m_utf8 = true;
    Parse();
}

void IniText::SetValue(const QString& section, const QString& key, const QString& value)
{
    const QString entryText = OneLine(key).trimmed() + u'=' + Stored(OneLine(value));
    // A character the old single-byte encoding cannot hold would be stored as "?".
    HoldAsUtf8(entryText + OneLine(section));
    const QByteArray entry = Encode(entryText);
    const QByteArray lineEnd = LineEnd();
    Section found = FindSection(section);
    if (found.header < 0) {
        QByteArray added;
        if (!m_bytes.isEmpty() && !m_bytes.endsWith('\n'))
            added += lineEnd;
        added += Encode(u'[' + OneLine(section).trimmed() + u']') + lineEnd + entry + lineEnd;
        Replace(m_bytes.size(), m_bytes.size(), added);
        return;
    }
    const QString wanted = key.trimmed();
    for (qsizetype i = found.header + 1; i < found.limit; ++i) {
        QString name;
        QString old;
        if (!SplitEntry(LineText(m_lines[i]), name, old))
            continue;
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            Replace(m_lines[i].begin, m_lines[i].end, entry);
            return;
        }
    }
    for (qsizetype i = found.header + 1; i < found.limit; ++i) {
        if (!LineText(m_lines[i]).trimmed().isEmpty())
            found.lastEntry = i;
    }
    const Line& after = m_lines[found.lastEntry];
    if (after.next == after.end) // the file's last line, without a line end
        Replace(after.end, after.end, lineEnd + entry);
    else
        Replace(after.next, after.next, entry + lineEnd);
}

bool IniText::ClearSection(const QString& section)
{
    const Section found = FindSection(section);
    if (found.header < 0)
        return false;
    bool changed = false;
    for (qsizetype i = found.limit - 1; i > found.header; --i) {
        QString name;
        QString value;
        if (!SplitEntry(LineText(m_lines[i]), name, value))
            continue;
        m_bytes.remove(m_lines[i].begin, m_lines[i].next - m_lines[i].begin);
        changed = true;
    }
    Parse();
    return changed;
}
