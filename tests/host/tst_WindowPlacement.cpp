#include "hostgui/WindowPlacement.h"

#include <QTest>

#include <limits>

namespace {

const QRect kPrimary(0, 0, 1920, 1040);        // a task bar below
const QRect kRightScreen(1920, 0, 1280, 1024); // a second monitor on the right
const QSize kMinimum(320, 240);
constexpr std::int64_t kBig = std::numeric_limits<std::int32_t>::max(); // what 99999999999 reads as

} // namespace

class tst_WindowPlacement final : public QObject
{
    Q_OBJECT

private slots:
    void keptOnAScreen_data()
    {
        QTest::addColumn<QList<qint64>>("stored"); // left, top, width, height
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QList<QRect> two{kPrimary, kRightScreen};
        QTest::newRow("fits: unchanged") << QList<qint64>{30, 40, 760, 560} << two << QRect(30, 40, 760, 560);
        QTest::newRow("on the second screen: unchanged")
            << QList<qint64>{2000, 100, 800, 600} << two << QRect(2000, 100, 800, 600);
        QTest::newRow("monitor unplugged: onto the primary")
            << QList<qint64>{2000, 100, 800, 600} << QList<QRect>{kPrimary} << QRect(1120, 100, 800, 600);
        QTest::newRow("huge everywhere: the primary, filled")
            << QList<qint64>{kBig, kBig, kBig, kBig} << two << QRect(0, 0, 1920, 1040);
        QTest::newRow("far off to the top left")
            << QList<qint64>{-kBig - 1, -kBig - 1, 760, 560} << two << QRect(0, 0, 760, 560);
        QTest::newRow("half over the bottom edge")
            << QList<qint64>{100, 800, 760, 560} << two << QRect(100, 480, 760, 560);
        QTest::newRow("mostly on the second screen")
            << QList<qint64>{1800, 50, 900, 600} << two << QRect(1920, 50, 900, 600);
        QTest::newRow("taller than the screen")
            << QList<qint64>{2000, 10, 800, 5000} << two << QRect(2000, 0, 800, 1024);
        QTest::newRow("no size (text that is no number): the minimum")
            << QList<qint64>{30, 40, 0, -5} << two << QRect(30, 40, 320, 240);
        QTest::newRow("no screen known: only into range")
            << QList<qint64>{kBig, -kBig - 1, kBig, 0} << QList<QRect>{}
            << QRect(16777215, -16777215, 16777215, 240);
    }
    void keptOnAScreen()
    {
        QFETCH(QList<qint64>, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(WindowPlacement::OnScreen(stored[0], stored[1], stored[2], stored[3], screens, kMinimum),
                 expected);
    }
};

QTEST_APPLESS_MAIN(tst_WindowPlacement)
#include "tst_WindowPlacement.moc"
