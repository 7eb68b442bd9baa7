#include "agents/PasswordHash.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

class tst_PasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void verify_data();
    void verify();
    void storedValuesThatNeverMatch_data();
    void storedValuesThatNeverMatch();
    void saltedAndInStoredForm();
    void verifiesFromSeveralThreads();
};

void tst_PasswordHash::verify_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same") << "Segreto1"
                          << "Segreto1" << true;
    QTest::newRow("other case") << "Segreto1"
                                << "sEGRETO1" << true;
    QTest::newRow("accented other case") << QStringLiteral("Città") << QStringLiteral("CITTÀ") << true;
    QTest::newRow("different") << "Segreto1"
                               << "Segreto2" << false;
    QTest::newRow("prefix") << "Segreto1"
                            << "Segreto" << false;
    QTest::newRow("trailing blank") << "Segreto1"
                                    << "Segreto1 " << false;
    QTest::newRow("empty password, empty typed") << ""
                                                 << "" << true;
    QTest::newRow("empty password, something typed") << ""
                                                     << "x" << false;
}

void tst_PasswordHash::verify()
{
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(PasswordHash::Verify(PasswordHash::Hash(password), typed), matches);
    // Stored in clear (written so by another program) or hashed, a login compares alike.
    QCOMPARE(PasswordHash::Matches(PasswordHash::Hash(password), typed), matches);
    QCOMPARE(PasswordHash::Matches(password, typed), matches);
    QVERIFY(!PasswordHash::Matches(QString(), typed));
}

void tst_PasswordHash::storedValuesThatNeverMatch_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    const QString good = PasswordHash::Hash(QStringLiteral("abc"));
    const QStringList parts = good.split(QLatin1Char('$'));
    QTest::newRow("null") << QString() << QString();
    QTest::newRow("empty") << QString(QLatin1String("")) << QString(QLatin1String(""));
    QTest::newRow("plain text equal to typed") << "abc"
                                               << "abc";
    QTest::newRow("other scheme") << QStringList{QStringLiteral("md5"), parts[1], parts[2], parts[3]}.join(
                                         QLatin1Char('$'))
                                  << "abc";
    QTest::newRow("too few iterations")
        << QStringList{parts[0], QStringLiteral("1"), parts[2], parts[3]}.join(QLatin1Char('$')) << "abc";
    QTest::newRow("damaged digest") << QStringList{parts[0], parts[1], parts[2], QStringLiteral("AAAA")}.join(
                                           QLatin1Char('$'))
                                    << "abc";
    QTest::newRow("not base64") << QStringList{parts[0], parts[1], QStringLiteral("**"), parts[3]}.join(
                                       QLatin1Char('$'))
                                << "abc";
    QTest::newRow("extra part") << good + QStringLiteral("$x") << "abc";
}

void tst_PasswordHash::storedValuesThatNeverMatch()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QVERIFY(!PasswordHash::IsHashed(stored));
    QVERIFY(!PasswordHash::Verify(stored, typed));
}

void tst_PasswordHash::saltedAndInStoredForm()
{
    const QString a = PasswordHash::Hash(QStringLiteral("Segreto1"));
    const QString b = PasswordHash::Hash(QStringLiteral("Segreto1"));
    QVERIFY(a != b);
    QVERIFY(PasswordHash::IsHashed(a));
    const QStringList parts = a.split(QLatin1Char('$'));
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts[0], QStringLiteral("pbkdf2-sha256"));
    QCOMPARE(parts[1].toInt(), PasswordHash::DefaultIterations);
    QVERIFY(!a.contains(QLatin1String("Segreto1"), Qt::CaseInsensitive));
}

void tst_PasswordHash::verifiesFromSeveralThreads()
{
    const QString stored = PasswordHash::Hash(QStringLiteral("Segreto1"), 2000);
    std::atomic<int> right{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                if (PasswordHash::Verify(stored, QStringLiteral("SEGRETO1")))
                    ++right;
                if (PasswordHash::Verify(stored, QStringLiteral("segreto%1").arg(t + 2)))
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    QCOMPARE(right.load(), 20);
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(tst_PasswordHash)
#include "tst_PasswordHash.moc"
