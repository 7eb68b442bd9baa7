#include "CommandLineReader.h"

namespace ftpd {

namespace {
constexpr unsigned char Iac = 255;
constexpr unsigned char Will = 251;
constexpr unsigned char Dont = 254;

enum TelnetState
{
    Plain = 0,
    AfterIac = 1,
    AfterOption = 2
};
} // namespace

CommandLineReader::CommandLineReader(int maxLineBytes) : m_maxLineBytes(qMax(16, maxLineBytes)) {}

void CommandLineReader::Feed(QByteArrayView bytes)
{
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (m_telnetState == AfterIac) {
            // IAC IAC is a literal 255; IAC WILL/WONT/DO/DONT carry one option byte; the rest
            // (IP, DM, ... as clients send before ABOR) are two bytes long.
            m_telnetState = (byte >= Will && byte <= Dont) ? AfterOption : Plain;
            if (byte != Iac)
                continue;
        } else if (m_telnetState == AfterOption) {
            m_telnetState = Plain;
            continue;
        } else if (byte == Iac) {
            m_telnetState = AfterIac;
            continue;
        }
        if (byte == '\n') {
            EndLine();
            continue;
        }
        if (m_skipping)
            continue;
        // The limit counts the CR LF as well.
        if (m_current.size() + 2 > m_maxLineBytes) {
            m_skipping = true;
            m_current.clear();
            m_lines.append(Line{QByteArray(), true});
            continue;
        }
        m_current.append(ch);
    }
}

void CommandLineReader::EndLine()
{
    if (m_skipping) {
        m_skipping = false;
        return;
    }
    if (m_current.endsWith('\r'))
        m_current.chop(1);
    m_lines.append(Line{m_current, false});
    m_current.clear();
}

} // namespace ftpd
