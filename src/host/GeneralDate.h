#pragma once

#include <QDateTime>
#include <QLocale>

// The old platform's "general date" text: the locale's short date with a four-digit year, a blank
// and the locale's long time; for an Italian locale, and when no locale is set (C/POSIX), exactly
// dd/MM/yyyy HH:mm:ss. At exactly midnight the time part is left out.
QString GeneralDateText(const QDateTime& when, const QLocale& locale);
