// Every key of Velmaris.ini through the one table: each type read from a file, written back.
#include "SettingsTestSupport.h"

#include "settings/SettingsTable.h"

#include <QTemporaryDir>
#include <QTest>

using namespace SettingsTable;

namespace {

const Row* RowOf(const QString& key)
{
    for (const Row& row : Rows()) {
        if (QString::fromUtf16(row.key) == key)
            return &row;
    }
    return nullptr;
}

// The field of the key as text, whatever its type.
QString FieldText(const GeneralSettings& settings, const Row& row)
{
    return row.number ? QString::number(settings.*row.number) : settings.*row.text;
}

} // namespace

class tst_SettingsTable final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_file;

private slots:
    void init()
    {
        m_file = m_dir.filePath(QStringLiteral("Velmaris.ini"));
        QFile::remove(m_file);
    }

    void everyRowHasItsField()
    {
        for (const Row& row : Rows()) {
            const bool list = row.type == Type::NumberedList;
            QVERIFY2(list ? !row.number && !row.text
                          : (row.type == Type::Number) == bool(row.number) &&
                                bool(row.number) != bool(row.text),
                     qPrintable(QString::fromUtf16(row.key)));
        }
    }

    void load_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value"); // null: no line for the key
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("blank");
        QTest::newRow("number missing") << "Sound" << QByteArray() << "0" << true;
        QTest::newRow("number halves to even") << "FileLog" << QByteArray("2.5") << "2" << false;
        QTest::newRow("number leading part") << "ExpSinc" << QByteArray("1 (on)") << "1" << false;
        QTest::newRow("number of no digits") << "SendFlags" << QByteArray("yes") << "0" << false;
        QTest::newRow("number text shortest") << "FtpMaxDataPort" << QByteArray(" 05100 ") << "5100" << false;
        QTest::newRow("number text reading 0 takes the default")
            << "FtpPort" << QByteArray("abc") << "21" << false;
        QTest::newRow("number text blank") << "FtpPort" << QByteArray("\" \"") << "21" << true;
        QTest::newRow("text keeps blanks inside quotes")
            << "RunFilePath" << QByteArray("\" a b \"") << " a b " << false;
        QTest::newRow("trimmed text") << "FtpCertFile" << QByteArray("\" a b \"") << "a b" << false;
        QTest::newRow("text cut at the read limit")
            << "LanIP" << QByteArray(300, 'x') << QString(254, u'x') << false;
        QTest::newRow("policy missing") << "FtpTls" << QByteArray() << "1" << true;
        QTest::newRow("policy out of range kept as written") << "FtpTls" << QByteArray("7") << "7" << false;
    }
    void load()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QFETCH(bool, blank);
        const Row* row = RowOf(key);
        QVERIFY(row);
        WriteBytes(m_file, "[general]\r\nOther=1\r\n" +
                               (value.isNull() ? QByteArray() : key.toUtf8() + '=' + value + "\r\n"));
        GeneralSettings settings;
        const QStringList blanks = Load(m_file, settings, ReadAt::Start);
        QCOMPARE(FieldText(settings, *row), expected);
        QCOMPARE(blanks.contains(key), blank);
        QCOMPARE(blanks.size(), int(Rows().size()) - 1 - (blank ? 0 : 1)); // every other key is missing
    }

    void ftpStartReadsOnlyItsKeys()
    {
        WriteBytes(m_file, "[General]\nFtpPort=2121\nFtpBindIP=127.0.0.1\nWanIPUrl=http://127.0.0.1:9/\n");
        GeneralSettings settings;
        settings.FtpPort = QStringLiteral("4021"); // set by the host, not read again
        Load(m_file, settings, ReadAt::FtpStart);
        QCOMPARE(settings.FtpPort, QStringLiteral("4021"));
        QCOMPARE(settings.FtpBindIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(settings.WanIPUrl, QStringLiteral("http://127.0.0.1:9/"));
        LoadKey(m_file, QStringLiteral("ftpport"), settings);
        QCOMPARE(settings.FtpPort, QStringLiteral("2121"));
    }

    void saveWritesTheEditedKeysAndReadsBack()
    {
        const QByteArray before = "; kept\r\n[General]\r\nFtpBindIP=10.0.0.1\r\nUnknown=kept\r\nSound=0\r\n"
                                  "[Other]\r\nKey=kept\r\n";
        WriteBytes(m_file, before);
        GeneralSettings saved;
        int port = 2121;
        for (const Row& row : Rows()) {
            if (row.number)
                saved.*row.number = 1;
            else if (row.type == Type::NumberText)
                saved.*row.text = QString::number(port++);
            else if (row.text)
                saved.*row.text = QStringLiteral("v-") + QString::fromUtf16(row.key);
        }
        saved.FtpTls = QStringLiteral("3");
        Save(m_file, saved);

        const QByteArray after = ReadBytes(m_file);
        QVERIFY2(after.startsWith("; kept\r\n[General]\r\nFtpBindIP=10.0.0.1\r\nUnknown=kept\r\nSound=1\r\n"),
                 after.constData());
        QVERIFY(after.endsWith("[Other]\r\nKey=kept\r\n"));
        QVERIFY(!after.contains("WanIPUrl")); // no control edits it

        GeneralSettings read;
        Load(m_file, read, ReadAt::Start);
        for (const Row& row : Rows()) {
            if (row.editor == Editor::General || row.editor == Editor::Security)
                QCOMPARE(FieldText(read, row), FieldText(saved, row));
        }
        QCOMPARE(read.FtpBindIP, QStringLiteral("10.0.0.1"));

        saved.DBPath = QStringLiteral("/srv/db");
        SaveKey(m_file, QStringLiteral("DBPath"), saved);
        Load(m_file, read, ReadAt::Start);
        QCOMPARE(read.DBPath, QStringLiteral("/srv/db"));
    }

    void tlsPolicy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("policy"); // -1: no policy
        QTest::newRow("empty is the default") << "" << DefaultTlsPolicy;
        QTest::newRow("off") << "0" << 0;
        QTest::newRow("blanks") << " 3 " << 3;
        QTest::newRow("out of range") << "4" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("no number") << "on" << -1;
        QTest::newRow("fraction") << "1.5" << -1;
    }
    void tlsPolicy()
    {
        QFETCH(QString, text);
        QFETCH(int, policy);
        QCOMPARE(TlsPolicy(text).value_or(-1), policy);
    }
};

QTEST_GUILESS_MAIN(tst_SettingsTable)
#include "tst_SettingsTable.moc"
