// The gate's rules a server test cannot aim at: deferring outside a window, windows inside
// windows, and a deferral made stale by a later one.
#include "ftpd/Deferral.h"
#include "ftpd/ReplyGate.h"
#include "ftpd/SessionLink.h"

#include <QTest>

using namespace ftpd;

class tst_ReplyGate final : public QObject
{
    Q_OBJECT

private slots:
    void defersOnlyInsideAnAllowingWindow();
    void innerWindowLeavesTheOuterOneAsItWas();
    void onlyTheLastDeferralReleases();
    void heldRepliesAndTheirFollowUpAreTakenOnce();
};

void tst_ReplyGate::defersOnlyInsideAnAllowingWindow()
{
    const auto link = std::make_shared<SessionLink>();
    ReplyGate gate;
    {
        const ReplyGate::Window window(gate, false);
        gate.Defer(link);
        QVERIFY(!window.Requested());
    }
    {
        const ReplyGate::Window window(gate, true);
        gate.Defer(link);
        QVERIFY(window.Requested());
    }
    gate.Hold(ReplyGate::Held::Reply);
    // Outside any window: no new deferral, so the one above still releases the hold.
    gate.Defer(link);
    QCOMPARE(gate.Release(1), ReplyGate::Held::Reply);
    QVERIFY(!gate.IsHolding());
}

void tst_ReplyGate::innerWindowLeavesTheOuterOneAsItWas()
{
    const auto link = std::make_shared<SessionLink>();
    ReplyGate gate;
    const ReplyGate::Window outer(gate, true);
    gate.Defer(link);
    {
        // A reply sent from inside the handler: it may not hold, and starts unrequested.
        const ReplyGate::Window inner(gate, false);
        QVERIFY(!inner.Requested());
        gate.Defer(link);
        QVERIFY(!inner.Requested());
    }
    QVERIFY(outer.Requested());
}

void tst_ReplyGate::onlyTheLastDeferralReleases()
{
    const auto link = std::make_shared<SessionLink>();
    ReplyGate gate;
    for (int i = 0; i < 2; ++i) {
        const ReplyGate::Window window(gate, true);
        gate.Defer(link);
    }
    gate.Hold(ReplyGate::Held::LoginAnswer);
    QCOMPARE(gate.Release(1), ReplyGate::Held::None);
    QCOMPARE(gate.Holding(), ReplyGate::Held::LoginAnswer);
    QCOMPARE(gate.Release(2), ReplyGate::Held::LoginAnswer);
    QCOMPARE(gate.Release(2), ReplyGate::Held::None);
}

void tst_ReplyGate::heldRepliesAndTheirFollowUpAreTakenOnce()
{
    ReplyGate gate;
    gate.Buffer("450 busy\r\n");
    gate.Buffer("200 NOOP ok.\r\n");
    int followUps = 0;
    gate.AfterRelease([&followUps] { ++followUps; });
    QCOMPARE(gate.TakeBuffered(), QByteArray("450 busy\r\n200 NOOP ok.\r\n"));
    QVERIFY(gate.TakeBuffered().isEmpty());
    gate.TakeAfterRelease()();
    QVERIFY(!gate.TakeAfterRelease());
    QCOMPARE(followUps, 1);
}

QTEST_GUILESS_MAIN(tst_ReplyGate)
#include "tst_ReplyGate.moc"
