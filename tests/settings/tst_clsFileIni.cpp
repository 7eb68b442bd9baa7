#include "SettingsTestSupport.h"

#include "settings/clsFileIni.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_clsFileIni final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    clsFileIni Accessor(const char* section, const char* key = "") const
    {
        clsFileIni ini;
        ini.SetFileINI(m_path);
        ini.SetSection(QString::fromUtf8(section));
        ini.SetKey(QString::fromUtf8(key));
        return ini;
    }

private slots:
    void init()
    {
        m_path = m_dir.path() + QStringLiteral("/Velmaris.ini");
        QFile::remove(m_path);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QByteArray general = "[General]\r\nFtpPort=2121\r\n";
        QTest::newRow("plain") << general << QStringLiteral("General") << QStringLiteral("FtpPort")
                               << QStringLiteral("2121");
        QTest::newRow("case-blind names")
            << general << QStringLiteral("GENERAL") << QStringLiteral("ftpport") << QStringLiteral("2121");
        QTest::newRow("missing key") << general << QStringLiteral("General") << QStringLiteral("Sound")
                                     << QString();
        QTest::newRow("missing section")
            << general << QStringLiteral("Messages") << QStringLiteral("FtpPort") << QString();
        QTest::newRow("blanks around")
            << QByteArray("  [ General ]  \n\t FtpPort \t=  21 1  \n") << QStringLiteral("General")
            << QStringLiteral("FtpPort") << QStringLiteral("21 1");
        QTest::newRow("double quotes") << QByteArray("[G]\nK= \" a b \" \n") << QStringLiteral("G")
                                       << QStringLiteral("K") << QStringLiteral(" a b ");
        QTest::newRow("single quotes") << QByteArray("[G]\nK='x'\n") << QStringLiteral("G")
                                       << QStringLiteral("K") << QStringLiteral("x");
        QTest::newRow("unpaired quote") << QByteArray("[G]\nK=\"x\n") << QStringLiteral("G")
                                        << QStringLiteral("K") << QStringLiteral("\"x");
        QTest::newRow("comment is no key") << QByteArray("[G]\n;K=1\nK=2\n") << QStringLiteral("G")
                                           << QStringLiteral("K") << QStringLiteral("2");
        QTest::newRow("first of two") << QByteArray("[G]\nK=1\nK=2\n") << QStringLiteral("G")
                                      << QStringLiteral("K") << QStringLiteral("1");
        QTest::newRow("key of the next section")
            << QByteArray("[G]\n[H]\nK=1\n") << QStringLiteral("G") << QStringLiteral("K") << QString();
        QTest::newRow("key before any section")
            << QByteArray("K=1\n[G]\n") << QStringLiteral("G") << QStringLiteral("K") << QString();
        QTest::newRow("equals in value") << QByteArray("[G]\nK=a=b\n") << QStringLiteral("G")
                                         << QStringLiteral("K") << QStringLiteral("a=b");
        QTest::newRow("no line end") << QByteArray("[G]\nK=last") << QStringLiteral("G")
                                     << QStringLiteral("K") << QStringLiteral("last");
        QTest::newRow("utf-8") << QByteArray("[G]\nK=Citt\xc3\xa0 \xe2\x82\xac\n") << QStringLiteral("G")
                               << QStringLiteral("K") << QStringLiteral("Città €");
        QTest::newRow("windows-1252") << QByteArray("[G]\nK=Citt\xe0 \x80\n") << QStringLiteral("G")
                                      << QStringLiteral("K") << QStringLiteral("Città €");
        QTest::newRow("utf-8 mark") << QByteArray("\xef\xbb\xbf[G]\nK=v\n") << QStringLiteral("G")
                                    << QStringLiteral("K") << QStringLiteral("v");
        QTest::newRow("damaged file") << QByteArray("\x00\xff\xfe[G\x00]\nK\x01=\x02\n", 14)
                                      << QStringLiteral("G") << QStringLiteral("K") << QString();
        QTest::newRow("254 kept") << QByteArray("[G]\nK=" + QByteArray(254, 'a') + "\n")
                                  << QStringLiteral("G") << QStringLiteral("K") << QString(254, u'a');
        QTest::newRow("300 cut") << QByteArray("[G]\nK=" + QByteArray(254, 'a') + QByteArray(46, 'b') + "\n")
                                 << QStringLiteral("G") << QStringLiteral("K") << QString(254, u'a');
    }

    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        WriteBytes(m_path, file);
        clsFileIni ini;
        ini.SetFileINI(m_path);
        ini.SetSection(section);
        ini.SetKey(key);
        ini.SetDescription(QStringLiteral("stale"));
        QCOMPARE(ini.ReadFromINI(), expected);
        QCOMPARE(ini.Description(), expected);
    }

    void readMissingFile()
    {
        clsFileIni ini = Accessor("General", "Startup");
        QCOMPARE(ini.ReadFromINI(), QString());
        QVERIFY(!QFile::exists(m_path));
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new file") << QByteArray() << QStringLiteral("General") << QStringLiteral("Startup")
                                  << QStringLiteral("1") << QByteArray("[General]\r\nStartup=1\r\n");
        QTest::newRow("replace keeps the rest")
            << QByteArray(
                   "; settings\r\n[General]\r\n  startup = 0 \r\nSound=1\r\n\r\n[Messages]\r\nUser0=A\r\n")
            << QStringLiteral("general") << QStringLiteral("Startup") << QStringLiteral("1")
            << QByteArray("; settings\r\n[General]\r\nStartup=1\r\nSound=1\r\n\r\n[Messages]\r\nUser0=A\r\n");
        QTest::newRow("append to its section before the blank line")
            << QByteArray("[General]\r\nSound=1\r\n\r\n[Messages]\r\nUser0=A\r\n")
            << QStringLiteral("General") << QStringLiteral("FileLog") << QStringLiteral("0")
            << QByteArray("[General]\r\nSound=1\r\nFileLog=0\r\n\r\n[Messages]\r\nUser0=A\r\n");
        QTest::newRow("append to an empty section")
            << QByteArray("[General]\r\n[Messages]\r\n") << QStringLiteral("General")
            << QStringLiteral("Sound") << QStringLiteral("1")
            << QByteArray("[General]\r\nSound=1\r\n[Messages]\r\n");
        QTest::newRow("new section at the end")
            << QByteArray("[General]\r\nSound=1\r\n") << QStringLiteral("Messages") << QStringLiteral("User0")
            << QStringLiteral("UFFICIO1")
            << QByteArray("[General]\r\nSound=1\r\n[Messages]\r\nUser0=UFFICIO1\r\n");
        QTest::newRow("LF file stays LF")
            << QByteArray("[General]\nSound=1\n") << QStringLiteral("General") << QStringLiteral("Startup")
            << QStringLiteral("0") << QByteArray("[General]\nSound=1\nStartup=0\n");
        QTest::newRow("no final line end")
            << QByteArray("[General]\r\nSound=1") << QStringLiteral("General") << QStringLiteral("Startup")
            << QStringLiteral("0") << QByteArray("[General]\r\nSound=1\r\nStartup=0");
        QTest::newRow("new section after a last line without end")
            << QByteArray("[General]\nSound=1") << QStringLiteral("Messages") << QStringLiteral("User0")
            << QStringLiteral("A") << QByteArray("[General]\nSound=1\n[Messages]\nUser0=A\n");
        QTest::newRow("empty value") << QByteArray("[G]\r\nK=old\r\n") << QStringLiteral("G")
                                     << QStringLiteral("K") << QString() << QByteArray("[G]\r\nK=\r\n");
        QTest::newRow("value kept as given")
            << QByteArray() << QStringLiteral("G") << QStringLiteral("K")
            << QStringLiteral(" D:\\Agenti\\Users ") << QByteArray("[G]\r\nK= D:\\Agenti\\Users \r\n");
        QTest::newRow("value quoted at both ends gets one more pair")
            << QByteArray() << QStringLiteral("G") << QStringLiteral("K")
            << QStringLiteral("\"a b\" -c \"d\"") << QByteArray("[G]\r\nK=\"\"a b\" -c \"d\"\"\r\n");
        QTest::newRow("line break cannot add lines")
            << QByteArray() << QStringLiteral("G") << QStringLiteral("K") << QStringLiteral("a\r\n[X]\nB=1")
            << QByteArray("[G]\r\nK=a  [X] B=1\r\n");
        QTest::newRow("comment at the end of the section stays above the new key")
            << QByteArray("[G]\nA=1\n; note\n\n[H]\n") << QStringLiteral("G") << QStringLiteral("B")
            << QStringLiteral("2") << QByteArray("[G]\nA=1\n; note\nB=2\n\n[H]\n");
        QTest::newRow("windows-1252 file stays windows-1252")
            << QByteArray("[G]\r\nA=Citt\xe0\r\n") << QStringLiteral("G") << QStringLiteral("B")
            << QStringLiteral("perch\u00e9 \u20ac")
            << QByteArray("[G]\r\nA=Citt\xe0\r\nB=perch\xe9 \x80\r\n");
        QTest::newRow("windows-1252 file becomes utf-8 for a character it cannot hold")
            << QByteArray("; Citt\xe0\r\n[G]\r\nA=Citt\xe0 \x80\r\nUsersPath=old\r\n") << QStringLiteral("G")
            << QStringLiteral("UsersPath") << QStringLiteral("/home/pawe\u0142/Users")
            << QByteArray("; Citt\xc3\xa0\r\n[G]\r\nA=Citt\xc3\xa0 "
                          "\xe2\x82\xac\r\nUsersPath=/home/pawe\xc5\x82/Users\r\n");
        QTest::newRow("utf-8 file stays utf-8")
            << QByteArray("[G]\nA=Citt\xc3\xa0\n") << QStringLiteral("G") << QStringLiteral("A")
            << QStringLiteral("\u20ac") << QByteArray("[G]\nA=\xe2\x82\xac\n");
    }

    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        if (!before.isNull())
            WriteBytes(m_path, before);
        clsFileIni ini;
        ini.SetFileINI(m_path);
        ini.SetSection(section);
        ini.SetKey(key);
        ini.SetDescription(value);
        QVERIFY(ini.AddToINI());
        QCOMPARE(ReadBytes(m_path), after);
    }

    void writeThenReadBack()
    {
        clsFileIni ini = Accessor("General", "UsersPath");
        ini.SetDescription(QString());
        ini.AddToINI();
        QCOMPARE(ini.ReadFromINI(), QString());
        ini.SetDescription(QString(300, u'x'));
        ini.AddToINI();
        QCOMPARE(ini.ReadFromINI(), QString(254, u'x'));
        // Quotes a value begins and ends with stay (a command line), as do those in its middle.
        for (const QString& quoted :
             {QStringLiteral("\"/opt/Ufficio Dati/importa\" -c \"Dati 2027\""), QStringLiteral("'x'"),
              QStringLiteral("\"\""), QStringLiteral("a \"b\" c")}) {
            ini.SetDescription(quoted);
            ini.AddToINI();
            QCOMPARE(ini.ReadFromINI(), quoted);
        }
    }

    void convertedFileReadsBackTheSame()
    {
        // Every byte of the old encoding above ASCII, the five it leaves unassigned included.
        QByteArray high;
        for (int b = 0x80; b <= 0xFF; ++b)
            high += char(b);
        WriteBytes(m_path, "[General]\r\nRunFilePath=C:\\Programmi\\Citt\xe0\\import.exe\r\nAll=" + high +
                               "\r\n[Messages]\r\nUser0=Jos\xe9\r\n");
        const QList<std::pair<const char*, const char*>> keys = {
            {"General", "RunFilePath"}, {"General", "All"}, {"Messages", "User0"}};
        QStringList before;
        for (const auto& [section, key] : keys)
            before << Accessor(section, key).ReadFromINI();
        QCOMPARE(before.at(0), QStringLiteral("C:\\Programmi\\Citt\u00e0\\import.exe"));

        clsFileIni ini = Accessor("General", "UsersPath");
        const QString given = QStringLiteral("/home/pawe\u0142/Users \u4e2d\U0001F600");
        ini.SetDescription(given);
        QVERIFY(ini.AddToINI());
        QCOMPARE(ini.ReadFromINI(), given);
        QStringList after;
        for (const auto& [section, key] : keys)
            after << Accessor(section, key).ReadFromINI();
        QCOMPARE(after, before);
    }

    void delFromIni_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("entries go, header, comments and other sections stay")
            << QByteArray("[General]\r\nSound=1\r\n[messages]\r\nUser0=A\r\n; "
                          "keep\r\nUser1=B\r\n\r\n[Z]\r\nUser0=C\r\n")
            << QByteArray("[General]\r\nSound=1\r\n[messages]\r\n; keep\r\n\r\n[Z]\r\nUser0=C\r\n");
        QTest::newRow("missing section")
            << QByteArray("[General]\nSound=1\n") << QByteArray("[General]\nSound=1\n");
        QTest::newRow("last section without line end")
            << QByteArray("[Messages]\nUser0=A\nUser1=B") << QByteArray("[Messages]\n");
    }

    void delFromIni()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        WriteBytes(m_path, before);
        clsFileIni ini = Accessor("Messages");
        QVERIFY(ini.DelFromINI());
        QCOMPARE(ReadBytes(m_path), after);
        ini.SetKey(QStringLiteral("User0"));
        QCOMPARE(ini.ReadFromINI(), QString());
    }

    void delFromIniThenRewrite()
    {
        WriteBytes(m_path, "[General]\r\nSound=1\r\n[Messages]\r\nUser0=A\r\nUser1=B\r\n");
        clsFileIni ini = Accessor("Messages");
        ini.DelFromINI();
        ini.SetKey(QStringLiteral("User0"));
        ini.SetDescription(QStringLiteral("C"));
        ini.AddToINI();
        QCOMPARE(ReadBytes(m_path), QByteArray("[General]\r\nSound=1\r\n[Messages]\r\nUser0=C\r\n"));
    }

    void unwritableFileIsLeftAsItWas()
    {
        // The path is a folder: nothing can be written and nothing is thrown.
        QVERIFY(QDir().mkpath(m_path));
        clsFileIni ini = Accessor("General", "Sound");
        ini.SetDescription(QStringLiteral("1"));
        QVERIFY(!ini.AddToINI());
        QVERIFY(QFileInfo(m_path).isDir());
        QCOMPARE(ini.ReadFromINI(), QString());
        QDir().rmdir(m_path);
    }
};

QTEST_APPLESS_MAIN(tst_clsFileIni)
#include "tst_clsFileIni.moc"
