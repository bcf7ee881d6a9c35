// The update flow over a fake updater, the fake clock and a call flag: the call guard, the countdown,
// retries, the offer card and what failures show.
#include "core/clock.h"
#include "desktop/updates/desktop_update_controller.h"
#include "fake_updater.h"

#include <QTest>

using namespace vq;
using Phase = DesktopUpdatePhase;

namespace {

using test::FakeUpdater;

const DesktopUpdateOffer offer{QStringLiteral("1.4.0"), QStringLiteral("- Faster"), 1000};
const DesktopUpdateOffer newerOffer{QStringLiteral("1.5.0"), QString(), 2000};

// The test keeps shared handles to the same updater, clock and call flag that the controller
// holds, so it can drive all three inputs after construction.
struct Flow {
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<Observable<bool>> call = std::make_shared<Observable<bool>>(false);
    std::unique_ptr<DesktopUpdateController> controller;

    explicit Flow(bool supported = true)
    {
        // Set before the controller exists, because building the controller already starts the
        // updater.
        updater->isSupported = supported;
        controller = std::make_unique<DesktopUpdateController>(
            updater, clock, [clock = clock] { return clock->now(); }, call,
            QStringLiteral("https://updates.example.test/desktop/windows/appcast.xml"));
    }
    const DesktopUpdateState &state() const { return controller->state(); }
    // Found and downloaded: the ready event is next.
    void download()
    {
        updater->send(DesktopUpdateFound{offer});
        // The fake's download only records its name, so the phase stays at downloading until the
        // test sends another event.
        controller->update();
    }
};

} // namespace

// Tests of the flow feed it in three ways: updater events through send(), call changes through the
// flag, and time through advance(). They then compare the phase and the recorded operations. Where
// a test clears calls first, it is to leave only what the next step starts, since construction has
// already recorded "start".
class UpdateControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsTheUpdaterWithTheFeed()
    {
        Flow flow;
        // The whole list is compared, so this also proves that construction runs no check of its
        // own.
        QCOMPARE(flow.updater->calls,
                 QStringList{QStringLiteral("start https://updates.example.test/desktop/windows/appcast.xml")});
        QCOMPARE(flow.state(), DesktopUpdateState{});
    }

    // A build without an update host or release key: nothing starts, a check asked for does nothing.
    void unconfiguredBuildChecksNothing()
    {
        auto updater = std::make_shared<FakeUpdater>();
        auto clock = std::make_shared<FakeClock>();
        // Built by hand because Flow passes a feed in every case. The fake is supported by
        // default, so supported() and configured() are shown to be separate answers.
        DesktopUpdateController controller(
            updater, clock, [clock] { return clock->now(); }, std::make_shared<Observable<bool>>(false), QString());
        QVERIFY(controller.supported());
        QVERIFY(!controller.configured());
        controller.checkNow();
        QVERIFY(updater->calls.isEmpty());
        QCOMPARE(controller.state(), DesktopUpdateState{});
        // The counterpart: with a feed the same kind of controller is configured.
        QVERIFY(Flow().controller->configured());
    }

    void otherSystemsStayIdle()
    {
        Flow flow(false);
        QVERIFY(!flow.controller->supported());
        flow.updater->send(DesktopUpdateFound{offer});
        // The list is empty, so "start" was not run at construction either, and the found event
        // led to no operation.
        QVERIFY(flow.updater->calls.isEmpty());
    }

    void noCallInstallsAtOnce()
    {
        Flow flow;
        flow.download();
        QCOMPARE(flow.state().phase, Phase::downloading);
        flow.updater->send(DesktopUpdateProgress{250, 1000});
        // 250 of the 1000 expected gives 0.25.
        QCOMPARE(flow.state().progress(), 0.25);
        flow.updater->send(DesktopUpdateReady{});
        QCOMPARE(flow.state().phase, Phase::installing);
        QCOMPARE(flow.updater->calls.count(QStringLiteral("install")), 1);
        // No timer is left, so the install did not pass through a countdown.
        QCOMPARE(flow.clock->pending(), 0);
    }

    // A call during the download: waiting while it lasts, then 8 down to 1, then the installer.
    void callDuringTheDownloadCountsDownAfterHangUp()
    {
        Flow flow;
        flow.download();
        flow.call->set(true);
        flow.updater->send(DesktopUpdateReady{});
        QCOMPARE(flow.state().phase, Phase::waitingForCall);
        flow.call->set(false);
        QCOMPARE(flow.state().phase, Phase::countdown);
        // The first value is read before time moves, so 8 shows as soon as the call ends. Seven
        // advances of one second then add 7 down to 1.
        QList<int> seen{flow.state().secondsLeft};
        for (int i = 0; i < 7; ++i) {
            flow.clock->advance(std::chrono::seconds(1));
            seen << flow.state().secondsLeft;
        }
        QCOMPARE(seen, (QList<int>{8, 7, 6, 5, 4, 3, 2, 1}));
        QVERIFY(!flow.updater->calls.contains(QStringLiteral("install")));
        // The eighth second starts the installer; the countdown never shows 0.
        flow.clock->advance(std::chrono::seconds(1));
        QCOMPARE(flow.state().phase, Phase::installing);
        QCOMPARE(flow.updater->calls.count(QStringLiteral("install")), 1);
    }

    void callThatEndedDuringTheDownloadCountsDown()
    {
        Flow flow;
        flow.download();
        flow.call->set(true);
        // The call is over before the installer is ready. The controller still has to remember it,
        // or the ready event would install at once as in noCallInstallsAtOnce.
        flow.call->set(false);
        flow.updater->send(DesktopUpdateReady{});
        QCOMPARE(flow.state().phase, Phase::countdown);
        QCOMPARE(flow.state().secondsLeft, 8);
    }

    void callInTheCountdownWaitsAndRestartsAtEight()
    {
        Flow flow;
        // This call starts before the download does, and it must lead to a countdown just like one
        // that begins during it.
        flow.call->set(true);
        flow.download();
        flow.call->set(false);
        flow.updater->send(DesktopUpdateReady{});
        // Three ticks from 8 leave 5.
        flow.clock->advance(std::chrono::seconds(3));
        QCOMPARE(flow.state().secondsLeft, 5);
        flow.call->set(true);
        QCOMPARE(flow.state().phase, Phase::waitingForCall);
        // Far longer than the 5 seconds that were left, so a countdown still running behind the
        // call would have installed by now.
        flow.clock->advance(std::chrono::seconds(30));
        QVERIFY(!flow.updater->calls.contains(QStringLiteral("install")));
        flow.call->set(false);
        QCOMPARE(flow.state().phase, Phase::countdown);
        // A new hang-up gives the full 8 seconds again instead of going on from 5.
        QCOMPARE(flow.state().secondsLeft, 8);
    }

    // Cancel given while a tick announces the countdown (its own watcher, as the nudge's button is):
    // the countdown stays stopped and nothing installs later.
    void cancelFromInsideTheCountdownsAnnouncementHolds_data()
    {
        QTest::addColumn<int>("atSecondsLeft");
        QTest::newRow("the start's announcement") << 8;
        QTest::newRow("a tick's announcement") << 5;
    }
    void cancelFromInsideTheCountdownsAnnouncementHolds()
    {
        QFETCH(int, atSecondsLeft);
        Flow flow;
        flow.download();
        flow.call->set(true);
        flow.call->set(false);
        bool stopped = false;
        // This runs inside the controller's own signal, so stopCountdown() re-enters it in the
        // middle of an announcement. After emitting, the controller must not go on as if the
        // countdown were still running, or a tick would stay pending.
        QObject::connect(flow.controller.get(), &DesktopUpdateController::stateChanged, flow.controller.get(), [&] {
            if (!stopped && flow.state().phase == Phase::countdown && flow.state().secondsLeft == atSecondsLeft) {
                // Set before the call, because stopping may emit stateChanged again and enter this
                // lambda a second time.
                stopped = true;
                flow.controller->stopCountdown();
            }
        });
        flow.updater->send(DesktopUpdateReady{});
        // For 8 this advances 0 seconds, as the stop already happened while the ready event was
        // handled; for 5 it runs 3 ticks.
        flow.clock->advance(std::chrono::seconds(8 - atSecondsLeft));
        QVERIFY(stopped);
        QCOMPARE(flow.state().phase, Phase::ready);
        QCOMPARE(flow.clock->pending(), 0);
        flow.clock->advance(std::chrono::seconds(30));
        QCOMPARE(flow.state().phase, Phase::ready);
        QVERIFY(!flow.updater->calls.contains(QStringLiteral("install")));
    }

    void stopCountdownKeepsTheInstallerReady()
    {
        Flow flow;
        flow.call->set(true);
        flow.download();
        flow.call->set(false);
        flow.updater->send(DesktopUpdateReady{});
        flow.controller->stopCountdown();
        QCOMPARE(flow.state().phase, Phase::ready);
        QCOMPARE(flow.clock->pending(), 0);
        flow.call->set(true);
        // During a call even an explicit restart is refused, and the phase stays ready.
        flow.controller->restartNow();
        QCOMPARE(flow.state().phase, Phase::ready);
        QVERIFY(!flow.updater->calls.contains(QStringLiteral("install")));
        // Hanging up does not bring the countdown back once it was stopped; installing now takes
        // another restartNow().
        flow.call->set(false);
        QCOMPARE(flow.state().phase, Phase::ready);
        // With no call the restart installs directly, without counting down.
        flow.controller->restartNow();
        QCOMPARE(flow.state().phase, Phase::installing);
    }

    void aTransferCountsAsACall_data()
    {
        QTest::addColumn<PhoneStatus>("status");
        QTest::addColumn<TransferStatus>("transfer");
        QTest::addColumn<bool>("active");
        QTest::newRow("ready") << PhoneStatus::Ready << TransferStatus::Idle << false;
        QTest::newRow("error") << PhoneStatus::Error << TransferStatus::Idle << false;
        QTest::newRow("incoming") << PhoneStatus::Incoming << TransferStatus::Idle << true;
        QTest::newRow("answering") << PhoneStatus::Answering << TransferStatus::Idle << true;
        QTest::newRow("calling") << PhoneStatus::Calling << TransferStatus::Idle << true;
        QTest::newRow("in call") << PhoneStatus::InCall << TransferStatus::Idle << true;
        // The phone status is Ready in these two rows, so the transfer status alone makes the
        // result true.
        QTest::newRow("transfer dialing") << PhoneStatus::Ready << TransferStatus::Dialing << true;
        QTest::newRow("transfer completing") << PhoneStatus::Ready << TransferStatus::Completing << true;
    }
    void aTransferCountsAsACall()
    {
        QFETCH(PhoneStatus, status);
        QFETCH(TransferStatus, transfer);
        QFETCH(bool, active);
        PhoneState phone;
        phone.status = status;
        phone.transferStatus = transfer;
        QCOMPARE(desktopCallUnderWay(phone), active);
    }

    void retryThatFindsTheOfferDownloads()
    {
        Flow flow;
        flow.download();
        flow.updater->send(DesktopUpdateFailed{DesktopUpdateFailure::network});
        QCOMPARE(flow.state().phase, Phase::failed);
        // A retry goes back through a check instead of downloading straight away, and clears the
        // old failure at once.
        flow.controller->retry();
        QCOMPARE(flow.state().phase, Phase::checking);
        QCOMPARE(flow.state().failure, std::nullopt);
        flow.updater->calls.clear();
        // After a retry, finding the offer starts the download without another update(); in an
        // ordinary check it would stop at available.
        flow.updater->send(DesktopUpdateFound{offer});
        QCOMPARE(flow.state().phase, Phase::downloading);
        QCOMPARE(flow.updater->calls, QStringList{QStringLiteral("download")});
    }

    void retryThatFindsNothingIsUpToDate()
    {
        Flow flow;
        flow.download();
        flow.updater->send(DesktopUpdateFailed{DesktopUpdateFailure::signature});
        flow.controller->retry();
        flow.updater->send(DesktopUpdateNotFound{});
        QCOMPARE(flow.state().phase, Phase::upToDate);
        // The fake clock has not moved since the event, so the two times are exactly equal.
        QCOMPARE(flow.state().checkedAt, flow.clock->now());
        flow.updater->calls.clear();
        // The empty result ended the retry, so a later find is only offered and does not download
        // by itself.
        flow.updater->send(DesktopUpdateFound{offer});
        QCOMPARE(flow.state().phase, Phase::available);
        QVERIFY(flow.updater->calls.isEmpty());
    }

    void userCheckFailures_data()
    {
        QTest::addColumn<bool>("offerKnown");
        QTest::addColumn<Phase>("phase");
        QTest::newRow("no offer") << false << Phase::checkFailed;
        QTest::newRow("offer known") << true << Phase::failed;
    }
    void userCheckFailures()
    {
        QFETCH(bool, offerKnown);
        QFETCH(Phase, phase);
        Flow flow;
        if (offerKnown) {
            flow.updater->send(DesktopUpdateFound{offer});
            // Finding nothing afterwards takes the flow out of available, where checkNow() would
            // be ignored, while the offer stays known. That is why the failure below ends in
            // failed and not checkFailed.
            flow.updater->send(DesktopUpdateNotFound{});
        }
        flow.controller->checkNow();
        QCOMPARE(flow.state().phase, Phase::checking);
        QVERIFY(flow.updater->calls.contains(QStringLiteral("check user")));
        flow.updater->send(DesktopUpdateFailed{DesktopUpdateFailure::network});
        QCOMPARE(flow.state().phase, phase);
        QCOMPARE(flow.state().failure, DesktopUpdateFailure::network);
    }

    void backgroundFailuresAreIgnored()
    {
        Flow flow;
        // Nobody asked for a check, so the failure leaves the state untouched; below, an offer
        // already shown also survives one.
        flow.updater->send(DesktopUpdateFailed{DesktopUpdateFailure::network});
        QCOMPARE(flow.state(), DesktopUpdateState{});
        flow.updater->send(DesktopUpdateFound{offer});
        flow.updater->send(DesktopUpdateFailed{DesktopUpdateFailure::network});
        QCOMPARE(flow.state().phase, Phase::available);
    }

    void nudgedResetsOnlyForAnotherVersion()
    {
        Flow flow;
        flow.updater->send(DesktopUpdateFound{offer});
        flow.controller->dismiss();
        QVERIFY(flow.state().nudged);
        // Finding the same offer again keeps the dismissal; only the 1.5.0 offer clears it and
        // replaces the stored one.
        flow.updater->send(DesktopUpdateFound{offer});
        QVERIFY(flow.state().nudged);
        flow.updater->send(DesktopUpdateFound{newerOffer});
        QVERIFY(!flow.state().nudged);
        QCOMPARE(flow.state().offer, newerOffer);
    }

    void cancelledDownloadReturnsWithTheCardAsItWas()
    {
        Flow flow;
        flow.updater->send(DesktopUpdateFound{offer});
        flow.controller->dismiss();
        flow.controller->update();
        flow.updater->send(DesktopUpdateProgress{10, 1000});
        flow.controller->cancelDownload();
        // Cancelling only asks the updater to stop. The phase changes when the updater confirms
        // with the dismissed event.
        QCOMPARE(flow.state().phase, Phase::downloading);
        QVERIFY(flow.updater->calls.contains(QStringLiteral("cancel")));
        flow.updater->calls.clear();
        flow.updater->send(DesktopUpdateDismissed{});
        QCOMPARE(flow.state().phase, Phase::idle);
        QCOMPARE(flow.state().received, 0);
        QCOMPARE(flow.state().expected, std::nullopt);
        // Cancelling leads to idle, so a silent check runs to find the offer again.
        QCOMPARE(flow.updater->calls, QStringList{QStringLiteral("check silent")});
        flow.updater->send(DesktopUpdateFound{offer});
        QCOMPARE(flow.state().phase, Phase::available);
        // The dismissal made before the download outlives the cancel and the new find, so the card
        // does not open again.
        QVERIFY(flow.state().nudged);
    }

    void dismissAfterAFailureChecksSilently()
    {
        Flow flow;
        flow.download();
        flow.updater->send(DesktopUpdateFailed{DesktopUpdateFailure::signature});
        flow.updater->calls.clear();
        // After a failure, dismiss() also drops the failure and looks for the offer again, where
        // on an available offer it only marks it as nudged.
        flow.controller->dismiss();
        QCOMPARE(flow.state().phase, Phase::idle);
        QCOMPARE(flow.state().failure, std::nullopt);
        QCOMPARE(flow.updater->calls, QStringList{QStringLiteral("check silent")});
    }

    void aFailedUpdaterCallFailsTheFlow()
    {
        Flow flow;
        flow.updater->send(DesktopUpdateFound{offer});
        // Set after the found event, so that the download started by update() is the operation
        // that throws.
        flow.updater->failNext = true;
        flow.controller->update();
        // Polled, because the exception comes back through the task and may be handled only on a
        // later pass of the event loop.
        QTRY_COMPARE(flow.state().phase, Phase::failed);
        QCOMPARE(flow.state().failure, DesktopUpdateFailure::other);
    }

    void failedInstallShowsOther()
    {
        Flow flow;
        flow.download();
        // Set after download(), which would otherwise use up the flag, so the failure falls on the
        // install.
        flow.updater->failNext = true;
        flow.updater->send(DesktopUpdateReady{});
        QTRY_COMPARE(flow.state().phase, Phase::failed);
        QCOMPARE(flow.state().failure, DesktopUpdateFailure::other);
    }

    void checkNowDoesNothingWhilePending()
    {
        Flow flow;
        flow.updater->send(DesktopUpdateFound{offer});
        flow.updater->calls.clear();
        flow.controller->checkNow();
        // Not even a check is recorded: an offer waiting for an answer blocks a new one.
        QVERIFY(flow.updater->calls.isEmpty());
        QCOMPARE(flow.state().phase, Phase::available);
    }

    void progressUsesTheOfferSizeWithoutExpected()
    {
        DesktopUpdateState state;
        QCOMPARE(state.progress(), std::nullopt);
        state.offer = offer;
        state.received = 2000;
        // Received 2000 against an offer size of 1000 would be 2.0, so the result is capped at
        // 1.0.
        QCOMPARE(state.progress(), 1.0);
        state.offer = DesktopUpdateOffer{QStringLiteral("1.4.0"), QString(), std::nullopt};
        // With neither an expected total nor an offer size there is nothing to divide by, so
        // progress is unknown, not zero.
        QCOMPARE(state.progress(), std::nullopt);
    }
};

QTEST_MAIN(UpdateControllerTest)
#include "test_update_controller.moc"
