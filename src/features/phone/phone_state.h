#pragma once
// The state of the phone line and of the one call the client handles, as the phone controller
// publishes it. Every screen, the router and the desktop call views watch it.

#include "core/scope/observable.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace vq {

// QML reaches these as PhoneEnums.<Value>.
namespace PhoneEnums {
Q_NAMESPACE

// State of the line and of the call.
enum class PhoneStatus {
    Idle, // no line: not signed in, stopped, or not yet started
    Connecting, // the phone session is being fetched or the registration is under way
    Ready, // registered, no call
    Calling, // an outgoing call was placed (or is queued until registration), not yet answered
    Incoming, // an incoming call rings
    Answering, // the user accepted the incoming call; the answer is under way
    InCall, // the call is confirmed
    Error, // the line is down; PhoneState::error tells why
};
Q_ENUM_NS(PhoneStatus)

// Why the line is down or what went wrong with a call. The message texts are chosen by this order:
// keep it.
enum class PhoneError {
    Microphone,
    RegistrationFailed,
    ConnectionLost,
    CallFailed,
    Busy,
    ConnectionFailed,
    ProvisioningFailed,
    SessionExpired,
    RenewalFailed,
    MediaLost,
    WakeCallLost,
    PbxUnreachable,
    InsecureConnection,
    // The microphone or speaker could not be opened (the way on is the sound devices).
    AudioDevice,
};
Q_ENUM_NS(PhoneError)

// State of the second call leg used for transfer and for adding a person.
enum class TransferStatus {
    Idle, // no second leg
    Dialing, // the second leg is being placed
    Consulting, // the consultation leg of a transfer is connected
    Completing, // the transfer request was sent, or the merge was requested
};
Q_ENUM_NS(TransferStatus)

enum class TransferError {
    HoldFailed, // the call could not be held, so the consultation did not start
    TransferFailed, // a transfer failed; the user stays in the main call
    AddFailed, // the person to be added could not be reached
    ConferenceFailed, // merging into a conference failed
};
Q_ENUM_NS(TransferError)

// What the second leg is for.
enum class ConsultationPurpose {
    Transfer, // attended transfer (also the value at rest)
    Conference, // a person being added to an ad-hoc conference
};
Q_ENUM_NS(ConsultationPurpose)

} // namespace PhoneEnums

using ConsultationPurpose = PhoneEnums::ConsultationPurpose;
using PhoneError = PhoneEnums::PhoneError;
using PhoneStatus = PhoneEnums::PhoneStatus;
using TransferError = PhoneEnums::TransferError;
using TransferStatus = PhoneEnums::TransferStatus;

// The conference a call belongs to: a room's number, or "*88" and six digits for an ad-hoc one.
struct CallConference {
    Q_GADGET
    Q_PROPERTY(QString number MEMBER number CONSTANT)
    Q_PROPERTY(bool pinRequired MEMBER pinRequired CONSTANT)
public:
    QString number;
    bool pinRequired = false;

    friend bool operator==(const CallConference &, const CallConference &) = default;
};

// Immutable: every change makes a new record (copyWith). Optional fields hold none at rest; setting
// one to std::nullopt in copyWith clears it, leaving it out keeps it.
struct PhoneState : CopyWith<PhoneState> {
    Q_GADGET
    Q_PROPERTY(vq::PhoneEnums::PhoneStatus status MEMBER status CONSTANT)
    Q_PROPERTY(QVariant error READ errorValue CONSTANT)
    Q_PROPERTY(bool hasError READ hasError CONSTANT)
    Q_PROPERTY(QString remoteName READ remoteNameValue CONSTANT)
    Q_PROPERTY(QString remoteNumber READ remoteNumberValue CONSTANT)
    Q_PROPERTY(QDateTime connectedAt READ connectedAtValue CONSTANT)
    Q_PROPERTY(bool isMuted MEMBER isMuted CONSTANT)
    Q_PROPERTY(bool isHeld MEMBER isHeld CONSTANT)
    Q_PROPERTY(bool isSpeakerOn MEMBER isSpeakerOn CONSTANT)
    Q_PROPERTY(vq::PhoneEnums::TransferStatus transferStatus MEMBER transferStatus CONSTANT)
    Q_PROPERTY(QVariant transferError READ transferErrorValue CONSTANT)
    Q_PROPERTY(QString transferTarget READ transferTargetValue CONSTANT)
    Q_PROPERTY(vq::PhoneEnums::ConsultationPurpose consultationPurpose MEMBER consultationPurpose CONSTANT)
    Q_PROPERTY(QDateTime consultationStartedAt READ consultationStartedAtValue CONSTANT)
    Q_PROPERTY(QDateTime consultationConnectedAt READ consultationConnectedAtValue CONSTANT)
    Q_PROPERTY(QVariant conference READ conferenceValue CONSTANT)
    Q_PROPERTY(bool answeringWake MEMBER answeringWake CONSTANT)
    Q_PROPERTY(bool showsCallScreen READ showsCallScreen CONSTANT)
    Q_PROPERTY(bool canDial READ canDial CONSTANT)
public:
    PhoneStatus status = PhoneStatus::Idle;
    // Last error; kept beside Ready or InCall for warnings that do not take the line down.
    std::optional<PhoneError> error;
    // The other party: for an incoming call the caller's display name, else its number.
    std::optional<QString> remoteName;
    std::optional<QString> remoteNumber;
    // When the call was confirmed (drives the call timer).
    std::optional<QDateTime> connectedAt;
    bool isMuted = false;
    bool isHeld = false;
    bool isSpeakerOn = false;
    TransferStatus transferStatus = TransferStatus::Idle;
    std::optional<TransferError> transferError;
    // Label of the second leg's party.
    std::optional<QString> transferTarget;
    ConsultationPurpose consultationPurpose = ConsultationPurpose::Transfer;
    std::optional<QDateTime> consultationStartedAt;
    std::optional<QDateTime> consultationConnectedAt;
    std::optional<CallConference> conference;
    // A call announced by push is being answered before its invitation arrived (never on desktop).
    bool answeringWake = false;

    // Only status and error set, everything else at rest: the state after a call is over or refused.
    static PhoneState withoutCall(std::optional<PhoneError> error, PhoneStatus status)
    {
        PhoneState s;
        s.status = status;
        s.error = error;
        return s;
    }

    // Whether the call screen is due: a call rings, is placed, answered or connected, or a call woken
    // by a push is being answered.
    bool showsCallScreen() const { return hasCallStatus() || answeringWake; }
    // Whether the status is one of a call: ringing, answering, placing or connected.
    bool hasCallStatus() const
    {
        return status == PhoneStatus::Incoming || status == PhoneStatus::Answering || status == PhoneStatus::Calling
            || status == PhoneStatus::InCall;
    }
    // A call placed while connecting is queued until the line registers.
    bool canDial() const { return status == PhoneStatus::Ready || status == PhoneStatus::Connecting; }

    // For QML: none reads as undefined or an empty text.
    bool hasError() const { return error.has_value(); }
    QVariant errorValue() const { return error ? QVariant::fromValue(*error) : QVariant(); }
    QString remoteNameValue() const { return remoteName.value_or(QString()); }
    QString remoteNumberValue() const { return remoteNumber.value_or(QString()); }
    QDateTime connectedAtValue() const { return connectedAt.value_or(QDateTime()); }
    QVariant transferErrorValue() const { return transferError ? QVariant::fromValue(*transferError) : QVariant(); }
    QString transferTargetValue() const { return transferTarget.value_or(QString()); }
    QDateTime consultationStartedAtValue() const { return consultationStartedAt.value_or(QDateTime()); }
    QDateTime consultationConnectedAtValue() const { return consultationConnectedAt.value_or(QDateTime()); }
    QVariant conferenceValue() const { return conference ? QVariant::fromValue(*conference) : QVariant(); }
};

} // namespace vq

Q_DECLARE_METATYPE(vq::CallConference)
Q_DECLARE_METATYPE(vq::PhoneState)
