#include "util/Guard.h"
#include "util/ObjectError.h"

#include <QTest>

#include <functional>
#include <stdexcept>

Q_DECLARE_METATYPE(std::function<void()>)

// What a handler lets escape reaches the log with its reason, and nothing escapes the guard.
class tst_Guard final : public QObject
{
    Q_OBJECT

private slots:
    void logsWhatEscaped_data()
    {
        QTest::addColumn<std::function<void()>>("body");
        QTest::addColumn<QString>("unknownSuffix");
        QTest::addColumn<QStringList>("logged");
        const QString label = QStringLiteral("Errore in Prova");
        QTest::newRow("nothing thrown") << std::function<void()>([] {}) << QString() << QStringList{};
        QTest::newRow("object error: its description") << std::function<void()>([] {
            throw ObjectError(ObjectError::ObjectErrorBase + 1, QStringLiteral("Src"),
                              QStringLiteral("à perso"));
        }) << QString() << QStringList{label + QStringLiteral(": à perso")};
        QTest::newRow("standard exception: what()")
            << std::function<void()>([] { throw std::runtime_error("disco pieno"); }) << QString()
            << QStringList{label + QStringLiteral(": disco pieno")};
        QTest::newRow("anything else, no suffix")
            << std::function<void()>([] { throw 42; }) << QString() << QStringList{label};
        QTest::newRow("anything else, with suffix")
            << std::function<void()>([] { throw 42; }) << QStringLiteral("imprevisto")
            << QStringList{label + QStringLiteral(" imprevisto")};
    }
    void logsWhatEscaped()
    {
        QFETCH(std::function<void()>, body);
        QFETCH(QString, unknownSuffix);
        QFETCH(QStringList, logged);
        QStringList lines;
        const bool ran = RunGuarded([&lines](const QString& line) { lines << line; },
                                    QStringLiteral("Errore in Prova"), body, unknownSuffix);
        QCOMPARE(ran, logged.isEmpty());
        QCOMPARE(lines, logged);
    }

    void aFailingLogStaysInside()
    {
        const GuardLog failingLog = [](const QString&) { throw std::runtime_error("log chiuso"); };
        QVERIFY(!RunGuarded(failingLog, QStringLiteral("x"), [] { throw std::runtime_error("y"); }));
        QVERIFY(!RunGuarded(GuardLog(), QStringLiteral("x"), [] { throw 1; }));
    }
};

QTEST_GUILESS_MAIN(tst_Guard)
#include "tst_Guard.moc"
