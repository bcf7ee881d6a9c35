#pragma once
// What the phone engine tells the controller. A closed family: std::visit over PhoneEngineEvent.

#include <QMetaType>
#include <QString>

#include <optional>
#include <variant>

namespace vq {

// Why a call session ended.
enum class CallEndReason {
    Normal, // ended by either side after it was established
    Canceled, // cancelled or rejected before it was established
    AnsweredElsewhere, // an incoming call was cancelled because another device answered it
    Busy,
    Microphone, // media access denied
    Media, // audio or media failure
    Connection, // transport failure or request time-out
    Failed, // any other failure
    AudioDevice, // the microphone or speaker could not be opened
};

// A session was created, incoming or outgoing.
struct EngineCallStarted {
    QString callId;
    bool incoming = false;
    std::optional<QString> name;
    std::optional<QString> number;
};

// The session is confirmed (answered and acknowledged).
struct EngineCallConfirmed {
    QString callId;
};

// The session ended or failed.
struct EngineCallEnded {
    QString callId;
    CallEndReason reason = CallEndReason::Failed;
};

struct EngineRegistered {
};
struct EngineRegistrationFailed {
};
// The SIP transport disconnected.
struct EngineDisconnected {
};

using PhoneEngineEvent = std::variant<EngineCallStarted, EngineCallConfirmed, EngineCallEnded, EngineRegistered,
                                      EngineRegistrationFailed, EngineDisconnected>;

} // namespace vq

Q_DECLARE_METATYPE(vq::PhoneEngineEvent)
