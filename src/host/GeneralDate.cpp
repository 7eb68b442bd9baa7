#include "host/GeneralDate.h"

#include <QRegularExpression>

namespace {

QString DateFormat(const QLocale& locale)
{
    if (locale.language() == QLocale::Italian || locale.language() == QLocale::C)
        return QStringLiteral("dd/MM/yyyy");
    // Qt's short dates often carry a two-digit year; the old platform's always had four.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    return locale.dateFormat(QLocale::ShortFormat).replace(twoDigitYear, QStringLiteral("yyyy"));
}

QString TimeFormat(const QLocale& locale)
{
    if (locale.language() == QLocale::Italian || locale.language() == QLocale::C)
        return QStringLiteral("HH:mm:ss");
    // Qt's long time names the time zone; the old platform's did not.
    static const QRegularExpression timeZone(QStringLiteral("\\s*\\bt+\\b"));
    return locale.timeFormat(QLocale::LongFormat).remove(timeZone).trimmed();
}

} // namespace

GeneralDate::GeneralDate(const QLocale& locale)
    : m_locale(locale), m_dateFormat(DateFormat(locale)), m_timeFormat(TimeFormat(locale))
{
}

QString GeneralDate::Text(const QDateTime& when) const
{
    const QString date = m_locale.toString(when.date(), m_dateFormat);
    const QTime time = when.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + u' ' + m_locale.toString(time, m_timeFormat);
}
