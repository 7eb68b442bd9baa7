#include "flags/FlagsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_FlagsFile : public QObject
{
    Q_OBJECT

private slots:
    void writes_data();
    void writes();
    void writesNothing_data();
    void writesNothing();
};

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

void tst_FlagsFile::writes_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("existingName");
    QTest::addColumn<QString>("givenFolder");
    QTest::addColumn<QByteArray>("bytes");
    const QString zeros(104, u'0');
    const QString long200 = u"1"_s + QString(199, u'0');
    QTest::newRow("short text unchanged") << u"101"_s << QString() << u"outbox"_s << QByteArray("101\r\n");
    QTest::newRow("104 zeros") << zeros << QString() << u"outbox"_s << zeros.toLatin1() + "\r\n";
    QTest::newRow("200 characters not cut")
        << long200 << QString() << u"outbox"_s << long200.toLatin1() + "\r\n";
    QTest::newRow("odd characters kept") << u"1Y0 T"_s << QString() << u"outbox"_s << QByteArray("1Y0 T\r\n");
    QTest::newRow("longer old file replaced")
        << u"1"_s << u"FLAGS.TXT"_s << u"outbox"_s << QByteArray("1\r\n");
    QTest::newRow("old file in other case")
        << u"11"_s << u"flags.txt"_s << u"outbox"_s << QByteArray("11\r\n");
    QTest::newRow("outbox named in other case") << u"1"_s << QString() << u"Outbox"_s << QByteArray("1\r\n");
}

void tst_FlagsFile::writes()
{
    QFETCH(QString, flags);
    QFETCH(QString, existingName);
    QFETCH(QString, givenFolder);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"outbox"_s));
    const QString outbox = dir.filePath(u"outbox"_s);
    if (!existingName.isEmpty())
        Write(QDir(outbox).filePath(existingName), QByteArray(300, '1') + "\r\nsecond line\r\n");

    QVERIFY(WriteFlagsFile(dir.filePath(givenFolder), flags));
    const QString name = existingName.isEmpty() ? u"FLAGS.TXT"_s : existingName;
    QCOMPARE(QDir(outbox).entryList(QDir::Files), QStringList{name});
    QCOMPARE(Read(QDir(outbox).filePath(name)), bytes);
}

void tst_FlagsFile::writesNothing_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("outboxExists");
    QTest::newRow("empty text") << QString() << true;
    QTest::newRow("missing outbox") << u"1"_s << false;
}

void tst_FlagsFile::writesNothing()
{
    QFETCH(QString, flags);
    QFETCH(bool, outboxExists);
    QTemporaryDir dir;
    if (outboxExists)
        QVERIFY(QDir(dir.path()).mkdir(u"outbox"_s));
    QVERIFY(!WriteFlagsFile(dir.filePath(u"outbox"_s), flags));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             outboxExists ? QStringList{u"outbox"_s} : QStringList());
    QVERIFY(!QFile::exists(dir.filePath(u"outbox/FLAGS.TXT"_s)));
}

QTEST_GUILESS_MAIN(tst_FlagsFile)
#include "tst_FlagsFile.moc"
