#include "ftp/AddressRules.h"
#include "ftp/AgentLogin.h"
#include "ftp/TransferName.h"

#include <QTest>

class tst_AddressRules final : public QObject
{
    Q_OBJECT
private slots:
    void usable_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("usable");
        QTest::newRow("dotted") << QStringLiteral("93.184.216.34") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("all zeros") << QStringLiteral("0.0.0.0") << false;
        QTest::newRow("host name") << QStringLiteral("host.example") << false;
        QTest::newRow("leading digits then text") << QStringLiteral("10.x") << true;
        QTest::newRow("zeros then text") << QStringLiteral("0.0abc") << false;
        QTest::newRow("number beyond 64 bits") << QStringLiteral("255.255.255.255.255.255.255") << true;
    }
    void usable()
    {
        QFETCH(QString, address);
        QFETCH(bool, usable);
        QCOMPARE(AddressRules::IsUsableAddress(address), usable);
    }

    void localDevice_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("lan");
        QTest::addColumn<bool>("local");
        QTest::newRow("same /24") << QStringLiteral("192.168.1.77") << QStringLiteral("192.168.1.2") << true;
        QTest::newRow("other /24") << QStringLiteral("192.168.2.77") << QStringLiteral("192.168.1.2")
                                   << false;
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << QStringLiteral("10.0.0.1") << true;
        QTest::newRow("loopback other form")
            << QStringLiteral("127.0.0.2") << QStringLiteral("10.0.0.1") << false;
        QTest::newRow("no LAN address") << QStringLiteral("10.0.0.5") << QString() << false;
        QTest::newRow("IPv6 device") << QStringLiteral("::1") << QStringLiteral("10.0.0.1") << false;
    }
    void localDevice()
    {
        QFETCH(QString, remote);
        QFETCH(QString, lan);
        QFETCH(bool, local);
        QCOMPARE(AddressRules::IsLocalDevice(remote, lan), local);
    }

    void wanPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("address");
        QTest::newRow("usual page") << QStringLiteral(
                                           "<html><body>Current IP Address: 93.184.216.34</body></html>")
                                    << QStringLiteral("93.184.216.34");
        QTest::newRow("end tag right after marker")
            << QStringLiteral("<b>CURRENT ip ADDRESS:</b>  5.6.7.8  </B>") << QString();
        QTest::newRow("marker case, address up to end tag")
            << QStringLiteral("current ip address:  5.6.7.8  </B>") << QStringLiteral("5.6.7.8");
        QTest::newRow("all zeros") << QStringLiteral("Current IP Address: 0.0.0.0</body>") << QString();
        QTest::newRow("three parts") << QStringLiteral("Current IP Address: 1.2.3</body>") << QString();
        QTest::newRow("five parts") << QStringLiteral("Current IP Address: 1.2.3.4.5</body>") << QString();
        QTest::newRow("no marker") << QStringLiteral("<body>1.2.3.4</body>") << QString();
        QTest::newRow("no end tag") << QStringLiteral("Current IP Address: 1.2.3.4") << QString();
        QTest::newRow("empty page") << QString() << QString();
    }
    void wanPage()
    {
        QFETCH(QString, page);
        QFETCH(QString, address);
        QCOMPARE(AddressRules::ParseWanIP(page), address);
    }

    void loginName_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("images");
        QTest::addColumn<bool>("out");
        QTest::newRow("plain") << QStringLiteral("A01") << QStringLiteral("A01") << false << false;
        QTest::newRow("images") << QStringLiteral("A01/IMG") << QStringLiteral("A01") << true << false;
        QTest::newRow("images lower case")
            << QStringLiteral("A01/img") << QStringLiteral("A01") << true << false;
        QTest::newRow("out") << QStringLiteral("A01/Out") << QStringLiteral("A01") << false << true;
        QTest::newRow("suffix only") << QStringLiteral("/IMG") << QString() << true << false;
        QTest::newRow("out suffix only") << QStringLiteral("/out") << QString() << false << true;
        QTest::newRow("empty") << QString() << QString() << false << false;
        QTest::newRow("suffix not at end")
            << QStringLiteral("A/IMGX") << QStringLiteral("A/IMGX") << false << false;
    }
    void loginName()
    {
        QFETCH(QString, login);
        QFETCH(QString, code);
        QFETCH(bool, images);
        QFETCH(bool, out);
        const AgentLogin parsed = AgentLogin::Parse(login);
        QCOMPARE(parsed.name, login);
        QCOMPARE(parsed.code, code);
        QCOMPARE(parsed.suffix == AgentLogin::Suffix::Images, images);
        QCOMPARE(parsed.suffix == AgentLogin::Suffix::Out, out);
    }

    void transferName_data()
    {
        QTest::addColumn<QString>("filePath");
        QTest::addColumn<QString>("name");
        QTest::newRow("packet") << QStringLiteral("/Temp/pktPC.zip") << QStringLiteral("pktPC.zip");
        QTest::newRow("other case") << QStringLiteral("/TEMP/data 1.zip") << QStringLiteral("data 1.zip");
        QTest::newRow("outside temp") << QStringLiteral("/inbox/x.zip") << QString();
        QTest::newRow("climbing") << QStringLiteral("/Temp/../../B/temp/x.zip") << QString();
        QTest::newRow("dot dot") << QStringLiteral("/Temp/..") << QString();
        QTest::newRow("backslash") << QStringLiteral("/Temp/a\\b.zip") << QString();
        QTest::newRow("folder only") << QStringLiteral("/Temp/") << QString();
    }
    void transferName()
    {
        QFETCH(QString, filePath);
        QFETCH(QString, name);
        QCOMPARE(TransferName(filePath), name);
    }
};

QTEST_GUILESS_MAIN(tst_AddressRules)
#include "tst_AddressRules.moc"
