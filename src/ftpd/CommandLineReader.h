#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace ftpd {

// Cuts the control connection's byte stream into command lines: drops Telnet sequences,
// ends a line at LF (a CR before it is dropped) and never holds more than the limit: a longer
// line is reported as overlong once and skipped up to its end.
class CommandLineReader final
{
public:
    struct Line
    {
        QByteArray text;
        bool overlong = false;
    };

    explicit CommandLineReader(int maxLineBytes);

    void Feed(QByteArrayView bytes);
    bool HasLine() const { return !m_lines.isEmpty(); }
    const Line& PeekLine() const { return m_lines.first(); }
    Line TakeLine() { return m_lines.takeFirst(); }
    qsizetype PendingLines() const { return m_lines.size(); }

private:
    void EndLine();

    int m_maxLineBytes;
    QByteArray m_current;
    bool m_skipping = false;
    int m_telnetState = 0;
    QList<Line> m_lines;
};

} // namespace ftpd
