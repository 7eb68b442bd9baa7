#include "util/VbNumber.h"

#include <QLocale>

#include <cmath>
#include <limits>

double LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isBlank = [&](qsizetype at) {
        return at < n && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\r' || text[at] == u'\n');
    };
    auto isDigit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    while (isBlank(i))
        ++i;
    QString number;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        number += text[i++];
    qsizetype digits = 0;
    while (isDigit(i)) {
        number += text[i++];
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        number += text[i++];
        while (isDigit(i)) {
            number += text[i++];
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    // An exponent counts only when digits follow it ("1e" reads as 1). "D" is the old double marker.
    if (i < n && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
        qsizetype j = i + 1;
        QString exponent = QStringLiteral("e");
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            exponent += text[j++];
        if (isDigit(j)) {
            while (isDigit(j))
                exponent += text[j++];
            number += exponent;
        }
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    if (ok && std::isfinite(value))
        return value;
    // Only an exponent too large for a double gets here.
    return number.startsWith(u'-') ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
}

std::int32_t LeadingInteger(const QString& text)
{
    const double rounded = std::nearbyint(LeadingNumber(text)); // default mode: halves to even
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

QString LeadingNumberText(const QString& text)
{
    double value = LeadingNumber(text);
    if (value == 0.0)
        value = 0.0; // no "-0"
    // Fifteen significant digits, written out in full below 1E+15 ("100000", never "1E+05").
    return QLocale::c().toString(value, 'g', 15).toUpper();
}
