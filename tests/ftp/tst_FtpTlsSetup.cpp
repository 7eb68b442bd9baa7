// The FTP service's TLS settings and certificate: made, reused, configured, broken.
#include "ftp/FtpTlsSetup.h"

#include "ftpd/SelfSignedCertificate.h"
#include "ftpd/TlsContext.h"
#include "host/HostContext.h"
#include "settings/SettingsTable.h"

#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>

namespace {

struct CertificateFacts
{
    QString curve;
    QString subject;
    qint64 validDays = 0;
};

CertificateFacts Inspect(const QString& certFile)
{
    CertificateFacts facts;
    BIO* in = BIO_new_file(QFile::encodeName(certFile).constData(), "r");
    X509* certificate = in ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    if (certificate) {
        char curve[64] = {};
        size_t length = 0;
        EVP_PKEY_get_utf8_string_param(X509_get0_pubkey(certificate), "group", curve, sizeof(curve), &length);
        facts.curve = QString::fromLatin1(curve);
        char subject[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, subject,
                                  sizeof(subject));
        facts.subject = QString::fromUtf8(subject);
        int days = 0;
        int seconds = 0;
        ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate), X509_get0_notAfter(certificate));
        facts.validDays = days;
    }
    X509_free(certificate);
    BIO_free(in);
    return facts;
}

} // namespace

class tst_FtpTlsSetup final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_profile = std::make_unique<QTemporaryDir>();
        qputenv("USERPROFILE", m_profile->path().toLocal8Bit());
        m_context = std::make_unique<HostContext>(m_profile->filePath(QStringLiteral("program")));
        QVERIFY(QDir().mkpath(m_context->programFolder()));
    }

    void madeOnFirstStartThenReused()
    {
        WriteIni({});
        const FtpTlsSetup::Result first = Prepare();
        QVERIFY(first.context && first.alert.isEmpty());
        QCOMPARE(first.policy, ftpd::TlsPolicy::Offered);
        const QString certFile = m_context->programFolder() + QStringLiteral("/FtpCert.pem");
        const QString keyFile = m_context->programFolder() + QStringLiteral("/FtpKey.pem");
        QCOMPARE(first.lines, (QStringList{QStringLiteral("Certificato TLS creato: ") + certFile,
                                           QStringLiteral("Impronta SHA-256 del certificato TLS: ") +
                                               first.context->Fingerprint()}));
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$"))
                    .match(first.context->Fingerprint())
                    .hasMatch());
        struct stat key
        {
        };
        QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &key), 0);
        QCOMPARE(key.st_mode & 0777, mode_t(0600));
        const CertificateFacts facts = Inspect(certFile);
        QCOMPARE(facts.curve, QStringLiteral("prime256v1"));
        QCOMPARE(facts.subject, QSysInfo::machineHostName());
        QVERIFY(facts.validDays >= 3652 && facts.validDays <= 3653);
        // No temporary file is left beside them.
        QCOMPARE(QDir(m_context->programFolder()).entryList(QDir::Files).size(), 2);

        const FtpTlsSetup::Result second = Prepare();
        QVERIFY(second.context);
        QCOMPARE(second.context->Fingerprint(), first.context->Fingerprint());
        QCOMPARE(second.lines, QStringList{QStringLiteral("Impronta SHA-256 del certificato TLS: ") +
                                           first.context->Fingerprint()});
    }

    void damagedMadePairIsMadeAgain()
    {
        WriteIni({});
        const FtpTlsSetup::Result first = Prepare();
        QFile key(m_context->programFolder() + QStringLiteral("/FtpKey.pem"));
        QVERIFY(key.open(QIODevice::WriteOnly) && key.write("not a key") > 0);
        key.close();
        const FtpTlsSetup::Result second = Prepare();
        QVERIFY(second.context && second.alert.isEmpty());
        QVERIFY(second.context->Fingerprint() != first.context->Fingerprint());
        QVERIFY(second.lines.value(0).startsWith(QStringLiteral("Certificato TLS da rifare: la chiave ")));
    }

    void configuredPair_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("policy");
        QTest::addColumn<QString>("alert");
        QTest::newRow("usable") << "good.crt"
                                << "good.key" << 2 << QString();
        QTest::newRow("missing file")
            << "missing.crt"
            << "good.key" << 1
            << "Certificato TLS non utilizzabile: il certificato %dir/missing.crt non si "
               "può leggere. FTPS non disponibile (FtpTls=1)";
        QTest::newRow("not a certificate")
            << "garbage.crt"
            << "good.key" << 2
            << "Certificato TLS non utilizzabile: il certificato %dir/garbage.crt non si "
               "può leggere. FTPS non disponibile, nessun accesso possibile (FtpTls=2)";
        QTest::newRow("key of another certificate")
            << "good.crt"
            << "other.key" << 3
            << "Certificato TLS non utilizzabile: la chiave %dir/other.key non corrisponde al certificato "
               "%dir/good.crt. FTPS non disponibile, nessun accesso possibile (FtpTls=3)";
        QTest::newRow("expired")
            << "expired.crt"
            << "expired.key" << 1
            << "Certificato TLS non utilizzabile: il certificato %dir/expired.crt è scaduto il %date. "
               "FTPS non disponibile (FtpTls=1)";
        QTest::newRow("only one of the two")
            << "good.crt"
            << "" << 1
            << "Certificato TLS non utilizzabile: FtpCertFile e FtpKeyFile vanno "
               "indicati insieme. FTPS non disponibile (FtpTls=1)";
    }

    void configuredPair()
    {
        QFETCH(QString, cert);
        QFETCH(QString, key);
        QFETCH(int, policy);
        QFETCH(QString, alert);
        const QString dir = m_profile->filePath(QStringLiteral("pairs"));
        QVERIFY(QDir().mkpath(dir));
        QString error;
        QVERIFY(ftpd::MakeSelfSignedCertificate(QStringLiteral("office"), 30,
                                                dir + QStringLiteral("/good.crt"),
                                                dir + QStringLiteral("/good.key"), &error));
        QVERIFY(ftpd::MakeSelfSignedCertificate(QStringLiteral("office"), 30,
                                                dir + QStringLiteral("/other.crt"),
                                                dir + QStringLiteral("/other.key"), &error));
        QVERIFY(ftpd::MakeSelfSignedCertificate(QStringLiteral("office"), -1,
                                                dir + QStringLiteral("/expired.crt"),
                                                dir + QStringLiteral("/expired.key"), &error));
        QFile garbage(dir + QStringLiteral("/garbage.crt"));
        QVERIFY(garbage.open(QIODevice::WriteOnly) && garbage.write("-----BEGIN CERTIFICATE-----\nxx\n") > 0);
        garbage.close();
        WriteIni(QStringLiteral("FtpTls=%1\nFtpCertFile=%2\nFtpKeyFile=%3\n")
                     .arg(policy)
                     .arg(dir + u'/' + cert, key.isEmpty() ? QString() : dir + u'/' + key));

        const FtpTlsSetup::Result result = Prepare();
        QCOMPARE(int(result.policy), policy);
        alert.replace(QStringLiteral("%dir"), dir)
            .replace(QStringLiteral("%date"),
                     QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(result.alert, alert);
        QCOMPARE(bool(result.context), alert.isEmpty());
        // A configured pair is never replaced by one of ours.
        QVERIFY(!QFile::exists(m_context->programFolder() + QStringLiteral("/FtpCert.pem")));
    }

    void relativeNamesAreInTheProgramFolder()
    {
        QString error;
        QVERIFY(ftpd::MakeSelfSignedCertificate(QStringLiteral("office"), 30,
                                                m_context->programFolder() + QStringLiteral("/office.crt"),
                                                m_context->programFolder() + QStringLiteral("/office.key"), &error));
        WriteIni(QStringLiteral("FtpCertFile=office.crt\nFtpKeyFile=office.key\n"));
        const FtpTlsSetup::Result result = Prepare();
        QVERIFY2(result.context, qPrintable(result.alert));
        QCOMPARE(result.context->Subject(), QStringLiteral("CN=office"));
    }

    void policyValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("withContext");
        QTest::addColumn<QStringList>("firstLine");
        QTest::newRow("missing") << QString() << 1 << true << QStringList();
        QTest::newRow("off: no certificate made") << "0" << 0 << false << QStringList();
        QTest::newRow("required") << "3" << 3 << true << QStringList();
        QTest::newRow("out of range")
            << "7" << 1 << true << QStringList{QStringLiteral("Valore di FtpTls non valido (7): uso 1")};
    }

    void policyValues()
    {
        QFETCH(QString, value);
        QFETCH(int, policy);
        QFETCH(bool, withContext);
        QFETCH(QStringList, firstLine);
        WriteIni(value.isNull() ? QString() : QStringLiteral("FtpTls=") + value + u'\n');
        const FtpTlsSetup::Result result = Prepare();
        QCOMPARE(int(result.policy), policy);
        QCOMPARE(bool(result.context), withContext);
        QCOMPARE(QFile::exists(m_context->programFolder() + QStringLiteral("/FtpCert.pem")), withContext);
        if (!firstLine.isEmpty())
            QCOMPARE(result.lines.value(0), firstLine.first());
    }

private:
    // As the FTP start does: the keys read afresh from the file.
    FtpTlsSetup::Result Prepare() const
    {
        GeneralSettings settings;
        SettingsTable::Load(m_context->settingsFilePath(), settings, SettingsTable::ReadAt::FtpStart);
        return FtpTlsSetup::Prepare(settings, m_context->programFolder());
    }

    void WriteIni(const QString& general)
    {
        QFile ini(m_profile->filePath(QStringLiteral("Velmaris.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\n" + general.toUtf8());
    }

    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<HostContext> m_context;
};

QTEST_GUILESS_MAIN(tst_FtpTlsSetup)
#include "tst_FtpTlsSetup.moc"
