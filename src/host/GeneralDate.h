#pragma once

#include <QDateTime>
#include <QLocale>

// The old platform's "general date" text: the locale's short date with a four-digit year, a blank
// and the locale's long time; for an Italian locale, and when no locale is set (C/POSIX), exactly
// dd/MM/yyyy HH:mm:ss. At exactly midnight the time part is left out.
class GeneralDate final
{
public:
    explicit GeneralDate(const QLocale& locale);
    QString Text(const QDateTime& when) const;

private:
    // Worked out once: the log stamps every line with it.
    QLocale m_locale;
    QString m_dateFormat;
    QString m_timeFormat;
};
