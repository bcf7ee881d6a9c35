// The phone controller's call rules on the fake engine and canned PBX answers: placing a call, the
// second leg (attended and blind transfer, adding a person and the merge), mute and tones during a
// consultation, the late steps of cancelled attempts, and the hold for other native calls.

#include "canned_line.h"
#include "core/testing/wait_for.h"
#include "fake_call_ui.h"
#include "features/phone/call_minimised.h"
#include "features/phone/push/push_wake_gateway.h"

#include <QCoro/QCoroSignal>

#include <QJsonDocument>
#include <QTest>

using namespace vq;
using namespace std::chrono_literals;
using test::CannedLine;
using testing::CannedAnswer;

namespace {

// Runs the phone controller on an engine that records what it is asked and reports only what the
// test emits, so the test plays the far end. Most tests start from CallLine::connect, which leaves
// a connected call under the key "main", and a second leg then appears under "leg". Requests show
// up in the engine's lists, and results in the line's state. Dials, hold completions and transfer
// outcomes can be kept back and released later to produce awkward orders. Results that need a turn
// of the event loop are awaited with the QTRY macros, the others are compared at once.
const QString mergePath = QStringLiteral("/api/v1/mobile/calls/merge");
const QString mainKey = QStringLiteral("main");
const QString legKey = QStringLiteral("leg");

// The push side of a phone: the test reports other native calls.
class FedPushWake final : public PushWakeGateway {
    Q_OBJECT
public:
    // Nothing is waiting at start. The tests emit the inherited signals themselves to report other
    // native calls.
    vq::Task<QList<WakeCall>> takePending() override { co_return QList<WakeCall>{}; }
};

// A registered line with a connected call to 202 (engine key "main").
struct CallLine : CannedLine {
    using CannedLine::CannedLine;

    // Brings the line from start to a connected call and returns false if a step doesn't take.
    // Registration comes before the call, and the call's coroutine is finished before the engine
    // reports the session. Afterwards the engine has recorded one dial, so the tests expect 2 once
    // a second leg is dialled and 1 when nobody was.
    bool connect()
    {
        if (!QTest::qWaitFor([&] { return engine->starts.size() == 1; }))
            return false;
        engine->emitRegistered();
        testing::waitFor(phone->call(QStringLiteral("202")));
        engine->emitCallStarted(mainKey, false, QStringLiteral("202"));
        engine->emitCallConfirmed(mainKey);
        return state().status == PhoneStatus::InCall;
    }
    // The second leg's session starts (and, when asked, is answered).
    void legStarts(bool answered = true)
    {
        // The false marks the session as outgoing. An incoming call is reported with true.
        engine->emitCallStarted(legKey, false, QStringLiteral("203"));
        if (answered)
            engine->emitCallConfirmed(legKey);
    }
    // Has to be set before an added person's leg is confirmed, because the confirmation is what
    // sends the merge.
    void answerMerge(const CannedAnswer &answer) { pbx->on("POST", mergePath, answer); }
    QList<QJsonObject> merges() const
    {
        QList<QJsonObject> out;
        // A request without a body comes out as an empty object, so a comparison fails on it
        // instead of the helper.
        for (const auto &r : pbx->sent("POST", mergePath))
            out.append(QJsonDocument::fromJson(r.body.value_or(QByteArray())).object());
        return out;
    }
    // Counts how often the phone asked the engine to end this session. An end that the test
    // reports with emitCallEnded isn't counted, so a leg that ended by itself stays at 0.
    int terminations(const QString &key) const { return int(engine->terminatedKeys().count(key)); }
};

// A macro and not a function, because QVERIFY returns from the function it stands in. Inside a
// helper it would leave only the helper, and the test would go on without a call.
#define CONNECT(line) QVERIFY(line.connect())

} // namespace

class TestPhoneCallsRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callTrimsTheNumber()
    {
        CannedLine line;
        QTRY_COMPARE(line.engine->starts.size(), 1);
        line.engine->emitRegistered();
        // The task is kept without waiting, to show that the state is already Calling with the
        // trimmed number before the dial step is awaited.
        auto placing = line.phone->call(QStringLiteral(" 202 "));
        QCOMPARE(line.state().status, PhoneStatus::Calling);
        QCOMPARE(line.state().remoteNumber, QStringLiteral("202"));
        testing::waitFor(std::move(placing));
        QCOMPARE(line.engine->dialled, QStringList{QStringLiteral("202")});
    }

    void secondLegNeedsACallAndNoOtherLeg_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("no call") << "none";
        QTest::newRow("blank target") << "blank";
        QTest::newRow("leg being dialled") << "dialling";
        QTest::newRow("leg connected") << "leg";
    }
    void secondLegNeedsACallAndNoOtherLeg()
    {
        QFETCH(QString, before);
        CallLine line;
        CONNECT(line);
        QString target = QStringLiteral("204");
        if (before == u"none") {
            // The hang-up only asks the engine. The engine's own report that the session ended
            // follows, as it would on a real line.
            line.phone->hangUp();
            line.engine->emitCallEnded(mainKey, CallEndReason::Normal);
        } else if (before == u"blank") {
            target = QStringLiteral("  ");
        } else {
            // Only the dialling row keeps the dial pending. In the other row the leg's session
            // starts but is not confirmed, since confirming a conference leg would begin the
            // merge.
            line.engine->deferDials = before == u"dialling";
            line.phone->addPerson(QStringLiteral("203"), {}, QStringLiteral("Conference"));
            if (before == u"leg")
                line.legStarts(false);
        }
        // A snapshot to compare with after three attempts in a row. Each of them has to be ignored
        // without a new dial, a transfer or a change to the target on display.
        const auto state = line.state();
        const int dials = line.engine->dials.size();
        line.phone->beginConsultation(target);
        line.phone->transferNow(target);
        line.phone->addPerson(target, {}, QStringLiteral("Conference"));
        QCOMPARE(line.engine->dials.size(), dials);
        QVERIFY(line.engine->transfers.isEmpty());
        QCOMPARE(line.state().transferStatus, state.transferStatus);
        QCOMPARE(line.state().transferTarget, state.transferTarget);
        // A dial kept back is let go and waited for, so none is still pending when the line is
        // destroyed.
        line.engine->releaseDials();
        QTRY_COMPARE(line.engine->heldDials, 0);
    }

    void attendedTransferConsultsThenReplaces()
    {
        CallLine line;
        CONNECT(line);
        // The number is trimmed for dialling, while the name given with it is what the state shows
        // as the target.
        line.phone->beginConsultation(QStringLiteral(" 203 "), QStringLiteral("Ben Lis"));
        QCOMPARE(line.state().transferStatus, TransferStatus::Dialing);
        QCOMPARE(line.state().transferTarget, QStringLiteral("Ben Lis"));
        QCOMPARE(line.state().consultationPurpose, ConsultationPurpose::Transfer);
        QCOMPARE(line.state().consultationStartedAt, line.clock->now());
        QVERIFY(line.state().isHeld);
        // The client is put on hold in the engine as well as in the state before the colleague is
        // dialled.
        QVERIFY(line.engine->held.contains(mainKey));
        // The dial follows the hold on a later turn, so it is awaited. The first of the two
        // entries is the main call.
        QTRY_COMPARE(line.engine->dials.size(), 2);
        QCOMPARE(line.engine->dials.last().number, QStringLiteral("203"));
        QVERIFY(!line.engine->dials.last().silent);

        // Moves the clock so that the connection time differs from the start time. Without it, a
        // phone that copied the start time would pass too.
        line.clock->advance(3s);
        line.legStarts();
        QCOMPARE(line.state().transferStatus, TransferStatus::Consulting);
        QCOMPARE(line.state().consultationConnectedAt, line.clock->now());
        // Tones go to the person consulted; mute follows both legs.
        line.phone->sendDtmf(QStringLiteral("5"));
        QCOMPARE(line.engine->dtmf, QStringList{QStringLiteral("leg:5")});
        line.phone->toggleMute();
        QCOMPARE(line.engine->muted.value(mainKey), true);
        QCOMPARE(line.engine->muted.value(legKey), true);

        line.phone->completeConsultation();
        QCOMPARE(line.state().transferStatus, TransferStatus::Completing);
        QCOMPARE(line.engine->transfers.size(), 1);
        const auto transfer = line.engine->transfers.first();
        QCOMPARE(transfer.callId, mainKey);
        QCOMPARE(transfer.target, QStringLiteral("203"));
        // The transfer goes to the dialled number and names the leg it should replace. That is
        // what sets it apart from a blind transfer, which leaves this empty.
        QCOMPARE(transfer.replaces, std::optional(legKey));
        transfer.accept();
        // On acceptance the phone ends the leg first and then the main call. Comparing the whole
        // list also shows that nothing else was ended.
        QCOMPARE(line.engine->terminatedKeys(), (QStringList{legKey, mainKey}));
        line.engine->emitCallEnded(legKey, CallEndReason::Normal);
        line.engine->emitCallEnded(mainKey, CallEndReason::Normal);
        // Ready comes with the engine's reports that both sessions ended, and a completed transfer
        // leaves no error behind.
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error);
        QVERIFY(!line.state().transferError);
    }

    // The person consulted ends the replaced leg before the transfer's outcome arrives.
    void consultationLegReplacedBeforeTheOutcome_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("failed") << false;
    }
    void consultationLegReplacedBeforeTheOutcome()
    {
        QFETCH(bool, accepted);
        CallLine line;
        CONNECT(line);
        line.phone->beginConsultation(QStringLiteral("203"));
        QTRY_COMPARE(line.engine->dials.size(), 2);
        line.legStarts();
        line.phone->completeConsultation();
        line.engine->emitCallEnded(legKey, CallEndReason::Normal);
        // While a transfer is completing, the leg's end isn't taken for a failure or a
        // cancellation. The client stays on hold until the outcome is known.
        QCOMPARE(line.state().transferStatus, TransferStatus::Completing);
        QVERIFY(line.state().isHeld);
        if (accepted) {
            line.engine->transfers.first().accept();
            QVERIFY(line.engine->terminatedKeys().contains(mainKey));
            line.engine->emitCallEnded(mainKey, CallEndReason::Normal);
            QCOMPARE(line.state().status, PhoneStatus::Ready);
            QVERIFY(!line.state().error && !line.state().transferError);
            return;
        }
        // The leg is already gone, so a failure leaves only the client. The phone has to take that
        // call off hold and go back to talking.
        line.engine->transfers.first().fail();
        QCOMPARE(line.state().transferStatus, TransferStatus::Idle);
        QCOMPARE(line.state().transferError, TransferError::TransferFailed);
        QVERIFY(!line.state().isHeld);
        QCOMPARE(line.state().status, PhoneStatus::InCall);
    }

    void consultationOfAHeldCallDialsAtOnce()
    {
        CallLine line;
        CONNECT(line);
        line.phone->toggleHold();
        // Set after the first hold has gone through. A second hold would now stay unfinished, so
        // the dial below shows that the consultation didn't wait for one.
        line.engine->deferHoldDone = true;
        line.phone->beginConsultation(QStringLiteral("203"));
        QTRY_COMPARE(line.engine->dials.size(), 2);
        QCOMPARE(line.state().transferTarget, QStringLiteral("203"));
    }

    void refusedHoldStartsNoConsultation()
    {
        CallLine line;
        CONNECT(line);
        line.engine->refuseHold = true;
        line.phone->beginConsultation(QStringLiteral("203"));
        QCOMPARE(line.state().transferStatus, TransferStatus::Idle);
        QCOMPARE(line.state().transferError, TransferError::HoldFailed);
        QVERIFY(!line.state().transferTarget && !line.state().consultationStartedAt);
        // Gives a dial that was wrongly queued the chance to run. The one dial counted below is
        // the main call's.
        QCoreApplication::processEvents();
        QCOMPARE(line.engine->dials.size(), 1);
        // The error stays on display until it is cleared. The call itself doesn't depend on that.
        line.phone->clearTransferError();
        QVERIFY(!line.state().transferError);
    }

    void consultationCancelledBeforeTheHoldCompletesDialsNobody()
    {
        CallLine line;
        CONNECT(line);
        // Keeps the hold's completion back, and with it the dial that waits for it. Cancelling
        // falls into that gap.
        line.engine->deferHoldDone = true;
        line.phone->beginConsultation(QStringLiteral("203"));
        line.phone->cancelConsultation();
        QCOMPARE(line.state().transferStatus, TransferStatus::Idle);
        // The hold finishes after the cancellation. The step that was waiting wakes up, finds its
        // consultation gone and must not dial.
        line.engine->completeHolds();
        QCoreApplication::processEvents();
        QCOMPARE(line.engine->dials.size(), 1);
        // The call was resumed when the consultation was cancelled.
        QVERIFY(!line.state().isHeld);
        QVERIFY(!line.engine->held.contains(mainKey));
    }

    void consultationLegOutcomes_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("failed");
        // Normal and busy arrive through the same engine event. The reason decides whether an
        // error is shown.
        QTest::newRow("hung up normally") << "normal" << false;
        QTest::newRow("busy") << "busy" << true;
        QTest::newRow("not dialled") << "refused" << true;
        QTest::newRow("transfer failed") << "transfer" << true;
    }
    void consultationLegOutcomes()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, failed);
        CallLine line;
        CONNECT(line);
        // Set after the main call is connected, so the refusal hits only the dial to the
        // colleague.
        line.engine->acceptDial = outcome != u"refused";
        line.phone->beginConsultation(QStringLiteral("203"));
        QTRY_COMPARE(line.engine->dials.size(), 2);
        if (outcome == u"normal" || outcome == u"busy") {
            // The leg that hangs up normally was answered first. The busy one ends without ever
            // being confirmed.
            line.legStarts(outcome == u"normal");
            line.engine->emitCallEnded(legKey, outcome == u"normal" ? CallEndReason::Normal : CallEndReason::Busy);
        } else if (outcome == u"refused") {
            // A refused dial has no session and so no end event. The phone goes back to idle from
            // its own dial step, which runs on a later turn.
            QTRY_COMPARE(line.state().transferStatus, TransferStatus::Idle);
        } else {
            line.legStarts();
            line.phone->completeConsultation();
            line.engine->transfers.first().fail();
            // After a failed transfer the leg is still connected, so the phone has to end it
            // itself, exactly once.
            QCOMPARE(line.terminations(legKey), 1);
        }
        QCOMPARE(line.state().transferStatus, TransferStatus::Idle);
        QCOMPARE(line.state().transferError, failed ? std::optional(TransferError::TransferFailed) : std::nullopt);
        QVERIFY(!line.state().transferTarget && !line.state().consultationStartedAt);
        // Back to the client, who is no longer held.
        QVERIFY(!line.state().isHeld);
        QCOMPARE(line.state().status, PhoneStatus::InCall);
        // Whatever happened to the leg, the phone never asked to end the client's call.
        QCOMPARE(line.terminations(mainKey), 0);
    }

    void blindTransfer_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("failed") << false;
    }
    void blindTransfer()
    {
        QFETCH(bool, accepted);
        CallLine line;
        CONNECT(line);
        // A blind transfer opens no second leg, so it goes straight to Completing. Without a name,
        // the trimmed number serves as the displayed target.
        line.phone->transferNow(QStringLiteral(" 203 "));
        QCOMPARE(line.state().transferStatus, TransferStatus::Completing);
        QCOMPARE(line.state().transferTarget, QStringLiteral("203"));
        const auto transfer = line.engine->transfers.first();
        QCOMPARE(transfer.target, QStringLiteral("203"));
        QVERIFY(!transfer.replaces);
        if (!accepted) {
            transfer.fail();
            // On failure the client is still there, so the call goes on with only an error to show
            // for the attempt.
            QCOMPARE(line.state().transferStatus, TransferStatus::Idle);
            QCOMPARE(line.state().transferError, TransferError::TransferFailed);
            QCOMPARE(line.state().status, PhoneStatus::InCall);
            return;
        }
        transfer.accept();
        // There is no leg to clean up, so the main call is the only session the phone ends.
        QCOMPARE(line.engine->terminatedKeys(), QStringList{mainKey});
        line.engine->emitCallEnded(mainKey, CallEndReason::Normal);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error && !line.state().transferError);
    }

    // End call works while a transfer completes, and what the transfer reports afterwards is dropped.
    void lateTransferOutcomesDoNothing_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("hang-up") << "hangUp";
        QTest::newRow("remote end") << "remote";
    }
    void lateTransferOutcomesDoNothing()
    {
        QFETCH(QString, ending);
        CallLine line;
        CONNECT(line);
        line.phone->transferNow(QStringLiteral("203"));
        if (ending == u"hangUp") {
            line.phone->hangUp();
            // The unfinished transfer doesn't block the hang-up: the engine is asked to end the
            // call at once.
            QCOMPARE(line.engine->terminatedKeys(), QStringList{mainKey});
        }
        // Both rows need this report. After a hang-up it confirms the end, and in the other row it
        // is the remote side leaving.
        line.engine->emitCallEnded(mainKey, CallEndReason::Normal);
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        // The next call is not touched by the old transfer's outcome.
        testing::waitFor(line.phone->call(QStringLiteral("204")));
        line.engine->emitCallStarted(QStringLiteral("next"), false, QStringLiteral("204"));
        // Both outcomes are fired at the old transfer in turn. If they still counted, the failure
        // would set an error on the new call and the acceptance would end it.
        line.engine->transfers.first().fail();
        line.engine->transfers.first().accept();
        QVERIFY(!line.state().transferError);
        QCOMPARE(line.state().status, PhoneStatus::Calling);
        QVERIFY(!line.engine->terminatedKeys().contains(QStringLiteral("next")));
    }

    void addingAPersonMergesIntoAConference_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        // The number shown for the conference is "*88" followed by the code, so "012345" gives
        // "*88012345".
        QTest::newRow("with a code") << QJsonObject{{"adHocCode", "012345"}} << "Conference"
                                     << "*88012345";
        // Without a code the call keeps its number 202. The empty name stands for no name, and it
        // also tells the checks to expect no conference.
        QTest::newRow("without a code") << QJsonObject{} << ""
                                        << "202";
    }
    void addingAPersonMergesIntoAConference()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, name);
        QFETCH(QString, number);
        CallLine line;
        CONNECT(line);
        // Prepared before the person is added, since the request goes out as soon as the leg is
        // confirmed.
        line.answerMerge(CannedAnswer::json(200, answer));
        line.phone->addPerson(QStringLiteral("203"), QStringLiteral("Ben Lis"), QStringLiteral("Conference"));
        QCOMPARE(line.state().transferStatus, TransferStatus::Dialing);
        QCOMPARE(line.state().consultationPurpose, ConsultationPurpose::Conference);
        QCOMPARE(line.state().transferTarget, QStringLiteral("Ben Lis"));
        QTRY_COMPARE(line.engine->dials.size(), 2);
        // The leg to an added person is dialled silently, while a consultation's leg is not.
        QVERIFY(line.engine->dials.last().silent);
        // The call is not held; tones and mute stay with the main call.
        QVERIFY(!line.state().isHeld);
        // Started but not answered, so the checks on tones and mute run while the person is still
        // being called. In a consultation both would reach the leg once it is connected.
        line.legStarts(false);
        line.phone->sendDtmf(QStringLiteral("1"));
        line.phone->toggleMute();
        QCOMPARE(line.engine->dtmf, QStringList{QStringLiteral("main:1")});
        QVERIFY(!line.engine->muted.contains(legKey));

        // The answer triggers the merge. Completing is set within this call, and Idle follows when
        // the PBX has replied.
        line.engine->emitCallConfirmed(legKey);
        QCOMPARE(line.state().transferStatus, TransferStatus::Completing);
        QTRY_COMPARE(line.state().transferStatus, TransferStatus::Idle);
        QCOMPARE(line.merges().size(), 1);
        // The PBX is told the sessions' call ids, which differ from the engine keys used elsewhere
        // in these tests. The original call is the held one, although the phone never put it on
        // hold.
        QCOMPARE(line.merges().first(), (QJsonObject{{"heldCallId", "main@sip"}, {"addedCallId", "leg@sip"}}));
        QVERIFY(!line.state().transferError);
        // Once the calls are merged the leg has served its purpose, and the phone ends it. The
        // main call stays and becomes the conference.
        QCOMPARE(line.terminations(legKey), 1);
        QCOMPARE(line.state().remoteName.value_or(QString()), name);
        QCOMPARE(line.state().remoteNumber, number);
        QCOMPARE(line.state().conference.has_value(), !name.isEmpty());
        // Guards the dereference for the row without a code, where the conference is empty.
        if (line.state().conference)
            QCOMPARE(*line.state().conference, (CallConference{number, false}));
        QCOMPARE(line.state().status, PhoneStatus::InCall);
    }

    void failedMergeKeepsTheCall()
    {
        CallLine line;
        CONNECT(line);
        line.answerMerge(CannedAnswer::error(500, QStringLiteral("MOBILE_MERGE_FAILED")));
        line.phone->addPerson(QStringLiteral("203"), {}, QStringLiteral("Conference"));
        // The dial has to be recorded before the leg's session is reported, so that the phone can
        // match the two.
        QTRY_COMPARE(line.engine->dials.size(), 2);
        line.legStarts();
        QTRY_COMPARE(line.state().transferStatus, TransferStatus::Idle);
        QCOMPARE(line.state().transferError, TransferError::ConferenceFailed);
        // The added person is let go, while the client's call and its number stay as they were
        // before the attempt.
        QCOMPARE(line.terminations(legKey), 1);
        QCOMPARE(line.terminations(mainKey), 0);
        QCOMPARE(line.state().status, PhoneStatus::InCall);
        QCOMPARE(line.state().remoteNumber, QStringLiteral("202"));
    }

    void legEndingDuringTheMergeIsNotEndedTwice_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("merged") << 200;
        QTest::newRow("merge failed") << 500;
    }
    void legEndingDuringTheMergeIsNotEndedTwice()
    {
        QFETCH(int, status);
        CallLine line;
        CONNECT(line);
        // With status 200 the code "000042" gives the number "*88000042" checked at the end. With
        // 500 the number stays 202.
        line.answerMerge(status == 200 ? CannedAnswer::json(200, QJsonObject{{"adHocCode", "000042"}})
                                       : CannedAnswer::error(status, QStringLiteral("MOBILE_MERGE_FAILED")));
        line.phone->addPerson(QStringLiteral("203"), {}, QStringLiteral("Conference"));
        QTRY_COMPARE(line.engine->dials.size(), 2);
        line.legStarts();
        // Answers come on a later turn of the event loop: the leg ends first, and cancelling does nothing.
        line.engine->emitCallEnded(legKey, CallEndReason::Normal);
        line.phone->cancelConsultation();
        QCOMPARE(line.state().transferStatus, TransferStatus::Completing);
        QTRY_COMPARE(line.state().transferStatus, TransferStatus::Idle);
        // The leg had already ended by itself, so the phone must not ask for its end. In the other
        // merge tests, where the leg is still up, this count is 1.
        QCOMPARE(line.terminations(legKey), 0);
        QCOMPARE(line.state().transferError,
                 status == 200 ? std::nullopt : std::optional(TransferError::ConferenceFailed));
        QCOMPARE(line.state().remoteNumber, status == 200 ? QStringLiteral("*88000042") : QStringLiteral("202"));
    }

    void addedLegEndingBeforeTheMergeFails()
    {
        CallLine line;
        CONNECT(line);
        line.phone->addPerson(QStringLiteral("203"), {}, QStringLiteral("Conference"));
        QTRY_COMPARE(line.engine->dials.size(), 2);
        line.legStarts(false);
        line.engine->emitCallEnded(legKey, CallEndReason::Normal);
        // Unlike a consultation, this shows an error even when the leg ended normally, because the
        // person never joined. AddFailed marks the stage before the merge, ConferenceFailed the
        // merge itself.
        QCOMPARE(line.state().transferError, TransferError::AddFailed);
        QCOMPARE(line.state().transferStatus, TransferStatus::Idle);
        QVERIFY(line.merges().isEmpty());
    }

    // A step that finishes after its call was cancelled does nothing.
    void lateStepsOfAnEndedCallDoNothing_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("leg dial refused") << "legRefused";
        QTest::newRow("leg dial placed") << "legPlaced";
        QTest::newRow("merge answer") << "merge";
        QTest::newRow("main dial") << "mainDial";
    }
    void lateStepsOfAnEndedCallDoNothing()
    {
        QFETCH(QString, step);
        CallLine line;
        if (step == u"mainDial") {
            // This row can't use CONNECT, because the call to be cancelled is the main one and
            // must still be dialling.
            QTRY_COMPARE(line.engine->starts.size(), 1);
            line.engine->emitRegistered();
            line.engine->deferDials = true;
            line.phone->placeCall(QStringLiteral("202"));
            QTRY_COMPARE(line.engine->dials.size(), 1);
            // No session has been reported yet, so this row reaches Ready from the hang-up alone,
            // with no end event from the engine.
            line.phone->hangUp();
        } else {
            CONNECT(line);
            line.answerMerge(CannedAnswer::json(200, QJsonObject{{"adHocCode", "012345"}}));
            // The merge row lets the dial through, since its leg has to be answered for the
            // request to go out. The two leg rows keep the dial pending until the call is over.
            line.engine->deferDials = step != u"merge";
            line.engine->acceptDial = step != u"legRefused";
            line.phone->addPerson(QStringLiteral("203"), {}, QStringLiteral("Conference"));
            QTRY_COMPARE(line.engine->dials.size(), 2);
            if (step == u"merge")
                line.legStarts();
            line.phone->hangUp();
            line.engine->emitCallEnded(mainKey, CallEndReason::Normal);
        }
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        // Taken after the hang-up, so that only what the late step causes is counted from here on.
        const int terminated = line.engine->terminated.size();
        // Lets the pending dials finish, as placed or refused, for a call that no longer exists.
        line.engine->releaseDials();
        if (step == u"legPlaced" || step == u"mainDial")
            line.engine->emitCallStarted(QStringLiteral("stray"), false, QStringLiteral("203"));
        // Waits until the PBX has answered each request it received, the merge included. One more
        // turn of the event loop then lets the phone handle the last answer.
        QTRY_COMPARE(line.pbx->answered(), line.pbx->requests.size());
        QCoreApplication::processEvents();
        QCOMPARE(line.state().status, PhoneStatus::Ready);
        QVERIFY(!line.state().error && !line.state().transferError && !line.state().conference);
        QCOMPARE(line.state().transferStatus, TransferStatus::Idle);
        // A dial that went through after the cancellation leaves a session nobody wants, and the
        // phone has to end it when it appears. mid skips the ends asked for earlier, so "stray"
        // must be the only new one.
        if (step == u"legPlaced" || step == u"mainDial")
            QCOMPARE(line.engine->terminatedKeys().mid(terminated), QStringList{QStringLiteral("stray")});
        else
            QCOMPARE(line.engine->terminated.size(), terminated);
    }

    void refusedMicrophoneKeepsALostLine()
    {
        // This call UI leaves the microphone request open until the test answers it, which makes
        // room for the lost connection in between.
        auto callUi = std::make_shared<test::FakeCallUi>();
        CallLine line([&](Scope::Overrides &overrides) {
            overrides.addValue(callUiGatewayProvider, std::static_pointer_cast<CallUiGateway>(callUi));
        });
        QTRY_COMPARE(line.engine->starts.size(), 1);
        line.engine->emitRegistered();
        // Started without waiting, because the call can't go on before the microphone is answered.
        line.phone->placeCall(QStringLiteral("202"));
        line.engine->emitDisconnected();
        QCOMPARE(line.state().status, PhoneStatus::Error);
        QVERIFY(callUi->answerMicrophone(false));
        // The refusal is handled on a later turn. The number disappearing shows that the attempt
        // was dropped.
        QTRY_VERIFY(!line.state().remoteNumber);
        QCOMPARE(line.state().status, PhoneStatus::Error);
        // The older error has to survive the refusal. Otherwise the phone would look usable, or
        // blame the microphone, while the line is down.
        QCOMPARE(line.state().error, PhoneError::ConnectionLost);
        // The restart still comes.
        line.clock->advance(5s);
        // The clock is the test's own, so the five seconds pass without real waiting. The second
        // post belongs to the restart.
        QTRY_COMPARE(line.posts(), 2);
    }

    void minimisingNeedsACallInProgress_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("ready") << "ready" << false;
        QTest::newRow("ringing") << "incoming" << false;
        QTest::newRow("answering") << "answering" << false;
        QTest::newRow("calling") << "calling" << true;
        QTest::newRow("connected") << "inCall" << true;
    }
    void minimisingNeedsACallInProgress()
    {
        QFETCH(QString, phase);
        QFETCH(bool, minimised);
        auto callUi = std::make_shared<test::FakeCallUi>();
        CallLine line([&](Scope::Overrides &overrides) {
            overrides.addValue(callUiGatewayProvider, std::static_pointer_cast<CallUiGateway>(callUi));
        });
        QTRY_COMPARE(line.engine->starts.size(), 1);
        line.engine->emitRegistered();
        if (phase == u"incoming" || phase == u"answering") {
            line.engine->emitCallStarted(mainKey, true, QStringLiteral("202"));
            // The microphone request stays open, which keeps the phone in Answering for the
            // checks.
            if (phase == u"answering")
                line.phone->answerCall();
        } else if (phase != u"ready") {
            // In the calling row the microphone is never granted before the checks, so no dial is
            // made and the state stays at Calling. Only the connected row goes on to a session.
            line.phone->placeCall(QStringLiteral("202"));
            if (phase == u"inCall") {
                QVERIFY(callUi->answerMicrophone(true));
                QTRY_COMPARE(line.engine->dials.size(), 1);
                line.engine->emitCallStarted(mainKey, false, QStringLiteral("202"));
                line.engine->emitCallConfirmed(mainKey);
            }
        }
        // Makes sure the setup reached Answering in its own row and in no other. Otherwise the
        // answering row could pass merely because the phone was still ringing.
        QCOMPARE(line.state().status == PhoneStatus::Answering, phase == u"answering");
        auto &holder = line.scope->read(callMinimisedProvider);
        // Asking is harmless in any phase. Without a call in progress the value just stays false.
        holder.minimise();
        QCOMPARE(holder.value(), minimised);
        holder.restore();
        QVERIFY(!holder.value());
        // Requests still waiting end before the test does, or their frames leak.
        QVERIFY(callUi->answerMicrophone(false));
    }

    void minimisedCallFallsBackByItself()
    {
        CallLine line;
        CONNECT(line);
        auto &holder = line.scope->read(callMinimisedProvider);
        holder.minimise();
        QVERIFY(holder.value());
        // Hold and the second leg keep it; the remote hang-up drops it.
        line.phone->toggleHold();
        line.phone->transferNow(QStringLiteral("203"));
        // Both the hold and the running transfer still belong to a call in progress, so the value
        // is kept.
        QVERIFY(holder.value());
        line.engine->emitCallEnded(mainKey, CallEndReason::Normal);
        // Nobody called restore here: the holder followed the phone's state back to false.
        QVERIFY(!holder.value());
    }

    void anotherNativeCallHoldsOnceTheHoldTookEffect()
    {
        auto pushWake = std::make_shared<FedPushWake>();
        CallLine line([&](Scope::Overrides &overrides) {
            overrides.addValue(pushWakeGatewayProvider, std::static_pointer_cast<PushWakeGateway>(pushWake));
        });
        CONNECT(line);
        // Set after the call is connected. The state shows the hold at once, but its completion
        // waits for completeHolds.
        line.engine->deferHoldDone = true;
        Q_EMIT pushWake->callConnections(QStringLiteral("NATIVE-1"));
        QVERIFY(line.state().isHeld);
        // Its end before the hold took effect resumes nothing.
        Q_EMIT pushWake->callEndings(QStringLiteral("native-1"));
        QVERIFY(line.state().isHeld);
        line.engine->completeHolds();
        // The hold belongs to the first native call, so the end of a different one must not resume
        // anything.
        Q_EMIT pushWake->callEndings(QStringLiteral("native-2"));
        QVERIFY(line.state().isHeld);
        // The id was reported as "NATIVE-1" and ends as "native-1", so ids are matched without
        // regard to case. The earlier report of the same end was ignored and not remembered, which
        // is why it is sent again.
        Q_EMIT pushWake->callEndings(QStringLiteral("native-1"));
        QVERIFY(!line.state().isHeld);
        // A held call is not held again.
        line.phone->toggleHold();
        line.engine->completeHolds();
        Q_EMIT pushWake->callConnections(QStringLiteral("native-3"));
        // The user had already put the call on hold, so the native call took no hold of its own
        // and its end has none to lift.
        Q_EMIT pushWake->callEndings(QStringLiteral("native-3"));
        QVERIFY(line.state().isHeld);
    }
};

QTEST_GUILESS_MAIN(TestPhoneCallsRules)
#include "test_phone_calls_rules.moc"
