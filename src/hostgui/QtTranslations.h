#pragma once

#include <QLocale>

class QCoreApplication;

// Qt's own texts (the buttons of its message boxes, its file dialogs) in the language of the
// system's locale, from the translations the system installs for Qt (qtbase_<language>.qm).
namespace QtTranslations {

// Whether a translation was found and installed; without one Qt speaks English.
bool Install(QCoreApplication& application, const QLocale& locale);

} // namespace QtTranslations
