// Control-connection bytes through the line reader and the command parser.
#include "ftpd/CommandLineReader.h"
#include "ftpd/FtpCommand.h"

#include <cstddef>
#include <cstdint>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int MaxLine = 128;
    ftpd::CommandLineReader reader(MaxLine);
    // Uneven pieces, as the network delivers them.
    size_t offset = 0;
    size_t piece = 1;
    while (offset < size) {
        const size_t length = piece < size - offset ? piece : size - offset;
        reader.Feed(QByteArrayView(reinterpret_cast<const char*>(data) + offset, qsizetype(length)));
        offset += length;
        piece = piece * 3 % 17 + 1;
    }
    while (reader.HasLine()) {
        const ftpd::CommandLineReader::Line line = reader.TakeLine();
        // The line as sent, with at least its LF, fits the limit.
        Check(line.text.size() + 1 <= MaxLine && !line.text.contains('\n'));
        Check(!line.overlong || line.text.isEmpty());
        const std::optional<ftpd::FtpCommand> command = ftpd::FtpCommand::Parse(line.text);
        if (!command)
            continue;
        Check(!command->verb.isEmpty() && command->verb.size() <= 8);
        for (const QChar ch : command->verb)
            Check(ch >= u'A' && ch <= u'Z');
        Check(!command->argument.contains(QChar(0)) && !command->argument.contains(u'\r') &&
              !command->argument.contains(u'\n'));
    }
    return 0;
}
