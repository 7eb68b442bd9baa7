#include "host/HostContext.h"
#include "hostgui/frmMain.h"
#include "splash/SplashMenu.h"
#include "splash/frmSplash.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

class tst_frmSplash final : public QObject
{
    Q_OBJECT

    static QPointer<frmSplash> Open(int durationMs = frmSplash::SplashMilliseconds)
    {
        auto* splash = new frmSplash(nullptr, durationMs);
        splash->show();
        return splash;
    }

private slots:
    void fillsTheLabelsFromTheBuild()
    {
        const QPointer<frmSplash> splash = Open();
        const frmSplash::VersionInfo info = frmSplash::BuildVersion();
        QCOMPARE(splash->findChild<QLabel*>(QStringLiteral("lblProductName"))->text(),
                 QStringLiteral("Velmaris"));
        QCOMPARE(splash->findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
                 frmSplash::VersionText(info));
        QCOMPARE(splash->findChild<QLabel*>(QStringLiteral("lblCopyright"))->text(), info.copyright);
        QCOMPARE(splash->findChild<QLabel*>(QStringLiteral("lblComments"))->text(), info.comments);
        QVERIFY(!info.copyright.isEmpty());
        QVERIFY(!info.comments.isEmpty());
        QVERIFY(!splash->findChild<QLabel*>(QStringLiteral("imgLogo"))->pixmap().isNull());
        delete splash;
    }

    void versionText_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.3.5") << 1 << 3 << 5 << QStringLiteral("v1.3.5");
        QTest::newRow("no leading zeros") << 10 << 0 << 42 << QStringLiteral("v10.0.42");
    }
    void versionText()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, revision);
        QFETCH(QString, text);
        QCOMPARE(frmSplash::VersionText({major, minor, revision, {}, {}}), text);
    }

    void closesByItself()
    {
        const QPointer<frmSplash> shown = Open();
        QCOMPARE(shown->TimerSplash().interval(), 4000);
        QVERIFY(shown->TimerSplash().isActive());
        delete shown;
        // The same timer, shortened so the test need not wait the four seconds.
        const QPointer<frmSplash> splash = Open(50);
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 10000);
    }

    void closesOnAClick_data()
    {
        QTest::addColumn<QString>("part");
        for (const char* part : {"frmSplash", "FrameImage", "FrameMain", "imgLogo", "lblProductName",
                                 "lblVersion", "lblCopyright", "lblComments"})
            QTest::newRow(part) << QString::fromLatin1(part);
    }
    void closesOnAClick()
    {
        QFETCH(QString, part);
        const QPointer<frmSplash> splash = Open();
        QWidget* target = part == u"frmSplash" ? splash.data() : splash->findChild<QWidget*>(part);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY(splash.isNull());
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closes");
        QTest::newRow("letter") << int(Qt::Key_A) << QStringLiteral("a") << true;
        QTest::newRow("blank") << int(Qt::Key_Space) << QStringLiteral(" ") << true;
        QTest::newRow("return") << int(Qt::Key_Return) << QStringLiteral("\r") << true;
        QTest::newRow("arrow") << int(Qt::Key_Left) << QString() << false;
        QTest::newRow("function key") << int(Qt::Key_F1) << QString() << false;
        QTest::newRow("shift alone") << int(Qt::Key_Shift) << QString() << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, closes);
        const QPointer<frmSplash> splash = Open();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(splash.data(), &press);
        QApplication::processEvents();
        QCOMPARE(splash.isNull(), closes);
        delete splash;
    }

    void menuItemOpensOnceAndRaises()
    {
        QTemporaryDir dir;
        HostContext context(dir.path());
        frmMain main(context);
        SplashMenu::Install(main);
        QAction* item = main.findChild<QAction*>(QStringLiteral("mnuSplash"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("&?"));
        QCOMPARE(main.mnuOptions()->actions().last(), item);

        item->trigger();
        const QList<frmSplash*> first = main.findChildren<frmSplash*>();
        QCOMPARE(first.size(), 1);
        const QPointer<frmSplash> splash = first.first();
        const int remaining = splash->TimerSplash().remainingTime();
        // Time passes, so a restarted timer would show more time left.
        QTest::qWait(50);
        item->trigger();
        QCOMPARE(main.findChildren<frmSplash*>(), first);
        QVERIFY(splash->TimerSplash().remainingTime() <= remaining); // not restarted

        splash->close();
        QTRY_VERIFY(splash.isNull());
        item->trigger();
        QCOMPARE(main.findChildren<frmSplash*>().size(), 1);
    }
};

QTEST_MAIN(tst_frmSplash)
#include "tst_frmSplash.moc"
