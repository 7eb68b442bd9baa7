#include "FtpCommand.h"

#include <QStringDecoder>

namespace ftpd {

std::optional<FtpCommand> FtpCommand::Parse(QByteArrayView line)
{
    qsizetype verbEnd = line.indexOf(' ');
    if (verbEnd < 0)
        verbEnd = line.size();
    if (verbEnd == 0 || verbEnd > 8)
        return std::nullopt;
    FtpCommand command;
    for (qsizetype i = 0; i < verbEnd; ++i) {
        const char ch = line[i];
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')))
            return std::nullopt;
        command.verb.append(QChar::fromLatin1(ch).toUpper());
    }
    if (verbEnd < line.size()) {
        const QByteArrayView raw = line.sliced(verbEnd + 1);
        // SECURITY: a NUL would cut a local path short and a CR/LF could forge a reply line.
        for (const char ch : raw) {
            if (ch == '\0' || ch == '\r' || ch == '\n')
                return std::nullopt;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        command.argument = decoder.decode(raw);
        if (decoder.hasError())
            return std::nullopt;
    }
    return command;
}

} // namespace ftpd
