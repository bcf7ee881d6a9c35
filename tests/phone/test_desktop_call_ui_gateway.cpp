// The desktop call-UI gateway: answering reports the call accepted at once, and only calls shown as
// incoming can be ended remotely, once.

#include "desktop/desktop_call_ui_gateway.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace vq;

// Runs each gateway coroutine to its end with QCoro::waitFor and judges it by two things: the
// value it returns and the events caught by a spy. Each test builds its own gateway, so no shown
// call carries over from one to the next. A call has to be shown before it is answered or ended,
// since endRemotely answers by whether the id is still known as incoming.
class TestDesktopCallUiGateway : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answerEmitsAcceptedForTheId()
    {
        DesktopCallUiGateway gateway;
        QSignalSpy spy(&gateway, &CallUiGateway::event);
        QCoro::waitFor(gateway.showIncoming(QStringLiteral("a"), QStringLiteral("Anna"), QStringLiteral("201")));
        QCoro::waitFor(gateway.answer(QStringLiteral("a")));
        QCOMPARE(spy.count(), 1);
        const auto event = spy.at(0).at(0).value<CallUiEvent>();
        // get_if gives null when the event holds another kind, so the check below has to come
        // before the id is read.
        const auto *accepted = std::get_if<CallUiAccepted>(&event);
        QVERIFY(accepted);
        QCOMPARE(accepted->id, QStringLiteral("a"));
        // Answering forgets the id.
        QVERIFY(!QCoro::waitFor(gateway.endRemotely(QStringLiteral("a"), RemoteEndReason::AnsweredElsewhere)));
    }

    void endRemotelyAnswersTrueOnceForAShownCall()
    {
        DesktopCallUiGateway gateway;
        QCoro::waitFor(gateway.showIncoming(QStringLiteral("b"), QString(), QStringLiteral("202")));
        QVERIFY(QCoro::waitFor(gateway.endRemotely(QStringLiteral("b"), RemoteEndReason::AnsweredElsewhere)));
        QVERIFY(!QCoro::waitFor(gateway.endRemotely(QStringLiteral("b"), RemoteEndReason::AnsweredElsewhere)));
        // An id that was never shown gets the same false as one already ended.
        QVERIFY(!QCoro::waitFor(gateway.endRemotely(QStringLiteral("never"), RemoteEndReason::AnsweredElsewhere)));
    }

    void endForgetsTheCallAndNothingElseEmits()
    {
        DesktopCallUiGateway gateway;
        QSignalSpy spy(&gateway, &CallUiGateway::event);
        QCoro::waitFor(gateway.showIncoming(QStringLiteral("c"), QString(), QStringLiteral("203")));
        // The same id is now an outgoing call as well, and the single end further down has to
        // clear it.
        QCoro::waitFor(gateway.startOutgoing(QStringLiteral("c"), QString(), QStringLiteral("203")));
        QCoro::waitFor(gateway.setConnected(QStringLiteral("c")));
        QCoro::waitFor(gateway.setHeld(QStringLiteral("c"), true));
        QCoro::waitFor(gateway.setMuted(QStringLiteral("c"), true));
        QCoro::waitFor(gateway.end(QStringLiteral("c")));
        QVERIFY(!gateway.isShown(QStringLiteral("c")));
        QVERIFY(QCoro::waitFor(gateway.requestMicrophone()));
        // Read last, so the count also covers end and the microphone request.
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDesktopCallUiGateway)
#include "test_desktop_call_ui_gateway.moc"
