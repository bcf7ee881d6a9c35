#pragma once
// The port through which the phone controller drives SIP signalling and media. Calls are named by the
// engine's own call key (not the SIP Call-ID).

#include "core/scope/scope.h"
#include "features/phone/phone_credentials.h"
#include "features/phone/phone_engine_event.h"

#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include "core/task.h"

#include <functional>
#include <optional>

namespace vq {

class VideoCallEngine;

class PhoneEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Stops any running stack, then configures and starts a new one that registers with the PBX.
    // tls: the TLS settings for the SIP socket that trust only the PBX's own authority, or none for the
    // system's trust store. Failures are thrown.
    virtual Task<> start(PhoneCredentials credentials, QString displayName, std::optional<QSslConfiguration> tls) = 0;
    // Drops all calls and stops the stack; no events follow for the dropped calls.
    virtual void stop() = 0;
    // Applies a renewed user name, password and ICE servers and registers again. Nothing without a
    // running stack.
    virtual void updateCredentials(const PhoneCredentials &credentials) = 0;

    // Places an audio call; true when the stack accepted it. A silent call plays and sends no audio.
    virtual Task<bool> dial(QString number, bool silent = false) = 0;
    // Answers the ringing call with audio only; throws when the stack fails at once.
    virtual void answer(const QString &callId) = 0;
    // Hangs up, cancels or rejects (with 486 when busy). Unknown keys and stack errors are ignored.
    virtual void terminate(const QString &callId, bool busy = false) = 0;

    // False when the call is unknown or the stack refused; onHeld runs once the hold has completed.
    virtual bool hold(const QString &callId, std::function<void()> onHeld = {}) = 0;
    virtual bool unhold(const QString &callId) = 0;
    virtual bool isLocallyHeld(const QString &callId) const = 0;
    virtual void setMuted(const QString &callId, bool muted) = 0;
    virtual void setSpeaker(bool on) = 0;
    virtual void sendDtmf(const QString &callId, const QString &tones) = 0;

    // Sends a transfer request (REFER) for the call to the target; with replacesCallId the target side
    // is asked to replace that other call. Exactly one of the callbacks runs; onFailed at once when a
    // call is unknown.
    virtual void transfer(const QString &callId, std::function<void()> onAccepted, std::function<void()> onFailed,
                          const QString &target, std::optional<QString> replacesCallId = std::nullopt) = 0;

    // The SIP Call-ID of the call's dialog.
    virtual std::optional<QString> sipCallId(const QString &callId) const = 0;
    virtual bool isRegistered() const = 0;
    // The engine's video side; none for an engine without video.
    virtual VideoCallEngine *videoEngine() { return nullptr; }

Q_SIGNALS:
    // Emitted on the UI thread.
    void event(const vq::PhoneEngineEvent &event);
};

// The one engine of the process.
extern const Provider<PhoneEngine> phoneEngineProvider;

} // namespace vq
