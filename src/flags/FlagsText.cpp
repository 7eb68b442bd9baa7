#include "flags/FlagsText.h"

namespace FlagsText {

bool IsOn(const QString& text, int position)
{
    return position >= 1 && position <= FlagCount && position <= text.size() &&
           text[position - 1] == QLatin1Char('1');
}

Flags Read(const QString& text)
{
    Flags flags;
    for (int position = 1; position <= FlagCount; ++position)
        flags[static_cast<std::size_t>(position - 1)] = IsOn(text, position);
    return flags;
}

QString Build(const Flags& flags)
{
    QString text(FlagCount, QLatin1Char('0'));
    for (int i = 0; i < FlagCount; ++i) {
        if (flags[static_cast<std::size_t>(i)])
            text[i] = QLatin1Char('1');
    }
    return text;
}

} // namespace FlagsText
