#include "flags/FlagTable.h"
#include "flags/FlagsText.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_FlagsText : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void buildsExactly104();
    void tableIsComplete();
    void groupsAndPlaces_data();
    void groupsAndPlaces();
};

void tst_FlagsText::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("on");
    QTest::newRow("null") << QString() << QList<int>{};
    QTest::newRow("empty") << u""_s << QList<int>{};
    QTest::newRow("one") << u"1"_s << QList<int>{1};
    QTest::newRow("first and third") << u"101"_s << QList<int>{1, 3};
    QTest::newRow("letters and blanks are off") << u"Y1T 1x"_s << QList<int>{2, 5};
    QTest::newRow("last position") << QString(103, u'0') + u"1"_s << QList<int>{104};
    QTest::newRow("beyond 104 ignored") << QString(104, u'0') + QString(96, u'1') << QList<int>{};
}

void tst_FlagsText::reads()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, on);
    const FlagsText::Flags flags = FlagsText::Read(text);
    for (int position = 1; position <= FlagsText::FlagCount; ++position) {
        QCOMPARE(flags[static_cast<std::size_t>(position - 1)], on.contains(position));
        QCOMPARE(FlagsText::IsOn(text, position), on.contains(position));
    }
    QVERIFY(!FlagsText::IsOn(text, 0));
    QVERIFY(!FlagsText::IsOn(text, 105));
}

void tst_FlagsText::buildsExactly104()
{
    FlagsText::Flags flags;
    flags[0] = flags[2] = flags[103] = true;
    const QString text = FlagsText::Build(flags);
    QCOMPARE(text, u"101"_s + QString(100, u'0') + u"1"_s);
    QCOMPARE(FlagsText::Read(text), flags);
    QCOMPARE(FlagsText::Build({}), QString(104, u'0'));
}

void tst_FlagsText::tableIsComplete()
{
    const auto& entries = FlagTable::Entries();
    QCOMPARE(int(entries.size()), FlagsText::FlagCount);
    QSet<QString> names;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].Position, int(i) + 1);
        QVERIFY(entries[i].Name.startsWith(u"chk"_s));
        QVERIFY(!entries[i].Caption.isEmpty() && !entries[i].Description.isEmpty());
        names.insert(entries[i].Name);
    }
    QCOMPARE(names.size(), FlagsText::FlagCount);
    // Texts the device side matches character for character.
    QCOMPARE(entries[17].Description, u"Stampa la giacenza in modalità  valorizzata"_s);
    QCOMPARE(entries[75].Description,
             u"In inserimento codice articolo forza la visualizzazione delle promozioni "_s);
    QCOMPARE(entries[12].Description, u"Abilita la possibilità di accettare un articolo con prezzo a zero"_s);
    QCOMPARE(entries[0].Name, u"chkGesCli"_s);
    QCOMPARE(entries[103].Name, u"chkPreSco"_s);
    QCOMPARE(entries[97].Caption, u"Note Art.."_s);
}

void tst_FlagsText::groupsAndPlaces_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("caption");
    QTest::newRow("1") << 1 << 1 << "Flags 1";
    QTest::newRow("20") << 20 << 1 << "Flags 1";
    QTest::newRow("21") << 21 << 2 << "Flags 2";
    QTest::newRow("80") << 80 << 4 << "Flags 4";
    QTest::newRow("100") << 100 << 5 << "Flags 5";
    QTest::newRow("101") << 101 << 6 << "Flags 5";
    QTest::newRow("104") << 104 << 6 << "Flags 5";
}

void tst_FlagsText::groupsAndPlaces()
{
    QFETCH(int, position);
    QFETCH(int, group);
    QFETCH(QString, caption);
    QCOMPARE(FlagTable::GroupOf(position), group);
    QCOMPARE(FlagTable::GroupCaption(group), caption);
    QCOMPARE(FlagTable::GroupName(group), u"frmFlags"_s + QString::number(group));
    QVERIFY(FlagTable::FirstPosition(group) <= position && position <= FlagTable::LastPosition(group));
}

QTEST_GUILESS_MAIN(tst_FlagsText)
#include "tst_FlagsText.moc"
