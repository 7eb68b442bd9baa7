#include "util/VbNumber.h"

#include <QTest>

class tst_VbNumber final : public QObject
{
    Q_OBJECT

private slots:
    void leadingInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("plain") << QStringLiteral("1") << 1;
        QTest::newRow("blanks around") << QStringLiteral("  21  ") << 21;
        QTest::newRow("letters") << QStringLiteral("abc") << 0;
        QTest::newRow("number then letters") << QStringLiteral("12abc") << 12;
        QTest::newRow("half to even down") << QStringLiteral("2.5") << 2;
        QTest::newRow("half to even up") << QStringLiteral("3.5") << 4;
        QTest::newRow("negative half") << QStringLiteral("-0.5") << 0;
        QTest::newRow("fraction up") << QStringLiteral("1.6") << 2;
        QTest::newRow("leading dot") << QStringLiteral(".7") << 1;
        QTest::newRow("exponent") << QStringLiteral("1e3") << 1000;
        QTest::newRow("dangling exponent") << QStringLiteral("7e") << 7;
        QTest::newRow("second dot ends it") << QStringLiteral("1.5.3") << 2;
        QTest::newRow("sign only") << QStringLiteral("-") << 0;
        QTest::newRow("too large clamps") << QStringLiteral("99999999999") << 2147483647;
        QTest::newRow("too small clamps") << QStringLiteral("-1e300") << int(-2147483647 - 1);
        QTest::newRow("huge exponent") << QStringLiteral("1e999") << 2147483647;
    }

    void leadingInteger()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(LeadingInteger(text), expected);
    }

    void leadingNumberText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("port") << QStringLiteral("2121") << QStringLiteral("2121");
        QTest::newRow("blank before") << QStringLiteral(" 2121") << QStringLiteral("2121");
        QTest::newRow("leading zeros") << QStringLiteral("007") << QStringLiteral("7");
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("0");
        QTest::newRow("empty") << QString() << QStringLiteral("0");
        QTest::newRow("fraction kept") << QStringLiteral("21.50") << QStringLiteral("21.5");
        QTest::newRow("negative zero") << QStringLiteral("-0") << QStringLiteral("0");
        QTest::newRow("trailing text") << QStringLiteral("5000x") << QStringLiteral("5000");
        QTest::newRow("round hundred thousand") << QStringLiteral("100000") << QStringLiteral("100000");
        QTest::newRow("exponent written out") << QStringLiteral("2e6") << QStringLiteral("2000000");
        QTest::newRow("fifteen digits")
            << QStringLiteral("123456789012345") << QStringLiteral("123456789012345");
        QTest::newRow("beyond fifteen digits") << QStringLiteral("1e15") << QStringLiteral("1E+15");
    }

    void leadingNumberText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LeadingNumberText(text), expected);
    }
};

QTEST_APPLESS_MAIN(tst_VbNumber)
#include "tst_VbNumber.moc"
