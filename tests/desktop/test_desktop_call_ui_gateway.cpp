// The desktop call-UI gateway: answering reports the call accepted at once, and only calls shown as
// incoming can be ended remotely, once.

#include "core/testing/wait_for.h"
#include "desktop/desktop_call_ui_gateway.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace vq;

// Every slot builds its own gateway, so no call id carries over between tests. Gateway tasks are
// run through testing::waitFor one after another, so the order of the lines is the order in which
// the gateway sees the operations.
class TestDesktopCallUiGateway : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answerEmitsAcceptedForTheId()
    {
        DesktopCallUiGateway gateway;
        // The spy comes before the first operation because it records only signals emitted after
        // it was created.
        QSignalSpy spy(&gateway, &CallUiGateway::event);
        testing::waitFor(gateway.showIncoming(QStringLiteral("a"), QStringLiteral("Anna"), QStringLiteral("201")));
        testing::waitFor(gateway.answer(QStringLiteral("a")));
        QCOMPARE(spy.count(), 1);
        // The signal's one argument is a variant. std::get_if gives null for another alternative,
        // so the pointer is verified before its id is read.
        const auto event = spy.at(0).at(0).value<CallUiEvent>();
        const auto *accepted = std::get_if<CallUiAccepted>(&event);
        QVERIFY(accepted);
        QCOMPARE(accepted->id, QStringLiteral("a"));
        // Answering forgets the id.
        QVERIFY(!testing::waitFor(gateway.endRemotely(QStringLiteral("a"), RemoteEndReason::AnsweredElsewhere)));
    }

    void endRemotelyAnswersTrueOnceForAShownCall()
    {
        DesktopCallUiGateway gateway;
        testing::waitFor(gateway.showIncoming(QStringLiteral("b"), QString(), QStringLiteral("202")));
        QVERIFY(testing::waitFor(gateway.endRemotely(QStringLiteral("b"), RemoteEndReason::AnsweredElsewhere)));
        // The first call already forgot the id, so a repeat answers false.
        QVERIFY(!testing::waitFor(gateway.endRemotely(QStringLiteral("b"), RemoteEndReason::AnsweredElsewhere)));
        QVERIFY(!testing::waitFor(gateway.endRemotely(QStringLiteral("never"), RemoteEndReason::AnsweredElsewhere)));
    }

    void endForgetsTheCallAndNothingElseEmits()
    {
        DesktopCallUiGateway gateway;
        QSignalSpy spy(&gateway, &CallUiGateway::event);
        testing::waitFor(gateway.showIncoming(QStringLiteral("c"), QString(), QStringLiteral("203")));
        // The same id goes on through the outgoing, connected, held and muted steps, and none of
        // them may emit an event.
        testing::waitFor(gateway.startOutgoing(QStringLiteral("c"), QString(), QStringLiteral("203")));
        testing::waitFor(gateway.setConnected(QStringLiteral("c")));
        testing::waitFor(gateway.setHeld(QStringLiteral("c"), true));
        testing::waitFor(gateway.setMuted(QStringLiteral("c"), true));
        testing::waitFor(gateway.end(QStringLiteral("c")));
        QVERIFY(!gateway.isShown(QStringLiteral("c")));
        QVERIFY(testing::waitFor(gateway.requestMicrophone()));
        // Counted last, so the zero also covers end() and the microphone request.
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDesktopCallUiGateway)
#include "test_desktop_call_ui_gateway.moc"
