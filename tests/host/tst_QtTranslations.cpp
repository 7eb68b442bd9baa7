#include "hostgui/QtTranslations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTest>

// Qt's own buttons speak the system's language once its translations are installed.
class tst_QtTranslations final : public QObject
{
    Q_OBJECT

private slots:
    void messageBoxButtonsSpeakItalian()
    {
        const QString file =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_it.qm");
        if (!QFileInfo::exists(file))
            QSKIP("Qt's Italian translations are not installed (qt6-translations-l10n)");
        QVERIFY(QtTranslations::Install(*qApp, QLocale(QLocale::Italian, QLocale::Italy)));
        QMessageBox box(QMessageBox::Question, QStringLiteral("Velmaris"), QStringLiteral("Eliminare?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Sì"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("No"));
    }
};

QTEST_MAIN(tst_QtTranslations)
#include "tst_QtTranslations.moc"
