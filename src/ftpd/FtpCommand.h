#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ftpd {

// One parsed command line: the verb in upper case and its argument (UTF-8 decoded, inner and
// trailing spaces kept, since file names may hold them).
struct FtpCommand
{
    QString verb;
    QString argument;

    // Empty line, a verb that is not 1-8 ASCII letters, or an argument that is not valid UTF-8
    // or holds a NUL or line break: nullopt (answered with a syntax error).
    static std::optional<FtpCommand> Parse(QByteArrayView line);
};

} // namespace ftpd
