// The phone state record: copying with changes, the state after a call, and the derived flags.

#include "features/phone/phone_state.h"

#include <QTest>

using namespace vq;

// An error crosses to QML and to the catalogue's QML face as a number, turned back with a cast: the
// values keep their order (checked when this file compiles; a new error goes at the end).
static_assert(int(PhoneError::Microphone) == 0);
// Fixed points that catch a shift: a new error inserted ahead of this one would make it 7 and stop
// the build, whereas one added after AudioDevice leaves these numbers alone.
static_assert(int(PhoneError::ProvisioningFailed) == 6);
static_assert(int(PhoneError::InsecureConnection) == 12);
static_assert(int(PhoneError::AudioDevice) == 13);

// Checks the record by itself, without a controller or an engine. It sets two ways to a new state
// against each other: copyWith keeps what the change doesn't touch, while withoutCall starts
// afresh and carries over nothing of a call.
class TestPhoneState : public QObject {
    Q_OBJECT

private:
    // Gives the call fields values that differ from those left after a call, such as Consulting
    // instead of Idle and Conference instead of Transfer, so that a field lost in copying shows
    // up. answeringWake stays at its default.
    static PhoneState inCallState()
    {
        PhoneState s;
        s.status = PhoneStatus::InCall;
        s.error = PhoneError::RenewalFailed;
        s.remoteName = QStringLiteral("Anna");
        s.remoteNumber = QStringLiteral("201");
        s.connectedAt = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        s.isMuted = true;
        s.isHeld = true;
        s.isSpeakerOn = true;
        s.transferStatus = TransferStatus::Consulting;
        s.transferError = TransferError::TransferFailed;
        s.transferTarget = QStringLiteral("Bob");
        s.consultationPurpose = ConsultationPurpose::Conference;
        s.consultationStartedAt = s.connectedAt;
        s.consultationConnectedAt = s.connectedAt;
        s.conference = CallConference{QStringLiteral("*88123456"), false};
        return s;
    }

private Q_SLOTS:
    void copyWithKeepsOrClearsTheError()
    {
        const auto s = inCallState();
        // The change runs on a copy, so s still has its error for the next check. Leaving error
        // alone keeps it; clearing it takes an explicit nullopt.
        QCOMPARE(s.copyWith([](PhoneState &n) { n.isMuted = false; }).error, PhoneError::RenewalFailed);
        QVERIFY(!s.copyWith([](PhoneState &n) { n.error = std::nullopt; }).error.has_value());
    }

    void copyWithStatusAloneLeavesTheRest()
    {
        const auto s = inCallState();
        // A new status clears nothing by itself: the copy is Ready yet still held and consulting.
        // Code that ends a call therefore needs withoutCall.
        const auto n = s.copyWith([](PhoneState &n) { n.status = PhoneStatus::Ready; });
        QCOMPARE(n.status, PhoneStatus::Ready);
        QCOMPARE(n.remoteName, s.remoteName);
        QCOMPARE(n.remoteNumber, s.remoteNumber);
        QCOMPARE(n.connectedAt, s.connectedAt);
        QCOMPARE(n.isHeld, true);
        QCOMPARE(n.transferStatus, TransferStatus::Consulting);
        QCOMPARE(n.transferTarget, s.transferTarget);
        QCOMPARE(n.conference, s.conference);
    }

    void withoutCallKeepsOnlyStatusAndError()
    {
        // Status and error are independent: a line can be Ready and still report why the last call
        // failed, here Busy.
        const auto n = PhoneState::withoutCall(PhoneError::Busy, PhoneStatus::Ready);
        QCOMPARE(n.status, PhoneStatus::Ready);
        QCOMPARE(n.error, PhoneError::Busy);
        // These fields are optionals, so the test is for absence; an empty string or an invalid
        // date would not pass.
        QVERIFY(!n.remoteName && !n.remoteNumber && !n.connectedAt && !n.transferError && !n.transferTarget);
        QVERIFY(!n.consultationStartedAt && !n.consultationConnectedAt && !n.conference);
        QVERIFY(!n.isMuted && !n.isHeld && !n.isSpeakerOn && !n.answeringWake);
        QCOMPARE(n.transferStatus, TransferStatus::Idle);
        // The purpose has no empty value, so Transfer is what it falls back to.
        QCOMPARE(n.consultationPurpose, ConsultationPurpose::Transfer);
    }

    // canDial holds for Connecting and Ready, and answering a wake doesn't change it in these
    // rows. showsCallScreen holds for the four call statuses, from Calling to InCall, and also for
    // other statuses while a wake is being answered. Both can thus be true together, as with Ready
    // during a wake.
    void derivedFlags_data()
    {
        QTest::addColumn<PhoneStatus>("status");
        QTest::addColumn<bool>("answeringWake");
        QTest::addColumn<bool>("showsCallScreen");
        QTest::addColumn<bool>("canDial");
        QTest::newRow("idle") << PhoneStatus::Idle << false << false << false;
        QTest::newRow("connecting") << PhoneStatus::Connecting << false << false << true;
        QTest::newRow("ready") << PhoneStatus::Ready << false << false << true;
        QTest::newRow("error") << PhoneStatus::Error << false << false << false;
        QTest::newRow("calling") << PhoneStatus::Calling << false << true << false;
        QTest::newRow("incoming") << PhoneStatus::Incoming << false << true << false;
        QTest::newRow("answering") << PhoneStatus::Answering << false << true << false;
        QTest::newRow("inCall") << PhoneStatus::InCall << false << true << false;
        QTest::newRow("ready, answering a wake") << PhoneStatus::Ready << true << true << true;
        QTest::newRow("idle, answering a wake") << PhoneStatus::Idle << true << true << false;
        QTest::newRow("error, answering a wake") << PhoneStatus::Error << true << true << false;
    }
    void derivedFlags()
    {
        QFETCH(PhoneStatus, status);
        QFETCH(bool, answeringWake);
        // The rest stays at its defaults, so the flags have to follow from the status and
        // answeringWake alone, with no caller name or number set.
        PhoneState s;
        s.status = status;
        s.answeringWake = answeringWake;
        // QTEST compares with the data column of the given name, so these names must match those
        // declared in derivedFlags_data.
        QTEST(s.showsCallScreen(), "showsCallScreen");
        QTEST(s.canDial(), "canDial");
    }
};

QTEST_GUILESS_MAIN(TestPhoneState)
#include "test_phone_state.moc"
