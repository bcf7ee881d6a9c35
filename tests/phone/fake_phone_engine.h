/*
 * Plays the phone engine without a network: what the controller asks lands in public lists, and
 * the emit methods raise the events a test chooses. Both directions meet in `calls`:
 * emitCallStarted() adds an id, emitCallEnded() and stop() take ids out, and hold(), unhold(),
 * transfer() and sipCallId() refuse an id that is not there. Dialling creates no call by itself,
 * so a test follows an accepted dial with emitCallStarted(). The defer flags park dials and hold
 * callbacks until releaseDials() or completeHolds() lets them go.
 */
#pragma once
// A phone engine the test drives by hand: it records what the controller asks and emits the events
// the test chooses.

#include "features/phone/phone_engine.h"
#include "features/phone/sip/user_agent.h"

#include <QCoro/QCoroSignal>

#include <QHash>
#include <QList>
#include <QSet>

namespace vq::test {

class FakePhoneEngine final : public PhoneEngine {
    Q_OBJECT
public:
    // A transfer request the test answers by hand (accept() or fail()).
    struct Transfer {
        QString callId;
        QString target;
        // The id of a second call, which must be in `calls` as well; without a value only callId
        // is checked.
        std::optional<QString> replaces;
        std::function<void()> onAccepted;
        std::function<void()> onFailed;
        void accept() const { onAccepted(); }
        void fail() const { onFailed(); }
    };
    struct Dial {
        QString number;
        bool silent = false;
    };

    struct Start {
        PhoneCredentials credentials;
        QString displayName;
        std::optional<QSslConfiguration> tls;
    };

    vq::Task<> start(PhoneCredentials credentials, QString displayName,
                        std::optional<QSslConfiguration> tls) override
    {
        // A start on a running engine first ends the old run, which adds one to stops and drops
        // its calls; on the first start stops stays 0.
        stop();
        starts.append({credentials, displayName, tls});
        // Thrown after the record is made, so a failed attempt still shows in starts while running
        // stays false.
        if (failStart)
            throw std::runtime_error("the stack did not start");
        running = true;
        co_return;
    }
    void stop() override
    {
        // Only a running engine counts, so a second stop() in a row changes nothing. The lists of
        // recorded requests are kept for later checks, and no end events are emitted for the
        // dropped calls.
        if (running)
            ++stops;
        running = false;
        registered = false;
        calls.clear();
        held.clear();
    }
    void updateCredentials(const PhoneCredentials &credentials) override
    {
        if (running)
            updates.append(credentials);
    }
    vq::Task<bool> dial(QString number, bool silent) override
    {
        if (!running)
            co_return false;
        // Recorded before the number is checked, so a number that cannot be called still appears
        // here; a dial on a stopped engine leaves no trace.
        dialled.append(number);
        dials.append({number, silent});
        // As the real line: only a number that makes a SIP URI is called.
        if (!sip::sipUriForNumber(number, QStringLiteral("pbx.test")))
            co_return false;
        if (deferDials) {
            ++heldDials;
            co_await qCoro(this, &FakePhoneEngine::dialsReleased);
            --heldDials;
        }
        // Read after the wait, so a test can still choose the answer while the dial is held.
        co_return acceptDial;
    }
    void answer(const QString &callId) override { answered.append(callId); }
    void terminate(const QString &callId, bool busy) override { terminated.append({callId, busy}); }
    bool hold(const QString &callId, std::function<void()> onHeld) override
    {
        if (!calls.contains(callId) || refuseHold)
            return false;
        // Marked before the callback runs, so isLocallyHeld() is already true inside onHeld, and
        // also while the callback is parked.
        held.insert(callId);
        if (deferHoldDone)
            pendingHolds.append(std::move(onHeld));
        else if (onHeld)
            onHeld();
        return true;
    }
    bool unhold(const QString &callId) override
    {
        if (!calls.contains(callId))
            return false;
        held.remove(callId);
        return true;
    }
    bool isLocallyHeld(const QString &callId) const override { return held.contains(callId); }
    void setMuted(const QString &callId, bool on) override { muted.insert(callId, on); }
    void setSpeaker(bool on) override { speaker = on; }
    // One entry per request: tones "12" on call "a" give "a:12".
    void sendDtmf(const QString &callId, const QString &tones) override { dtmf.append(callId + u':' + tones); }
    void transfer(const QString &callId, std::function<void()> onAccepted, std::function<void()> onFailed,
                  const QString &target, std::optional<QString> replaces) override
    {
        // An unknown call fails before transfer() returns and is not recorded, so transfers holds
        // only requests the test can still answer.
        if (!calls.contains(callId) || (replaces && !calls.contains(*replaces))) {
            onFailed();
            return;
        }
        transfers.append({callId, target, replaces, std::move(onAccepted), std::move(onFailed)});
    }
    // Lets the dials held back by deferDials answer (with acceptDial).
    void releaseDials() { Q_EMIT dialsReleased(); }
    // Runs the hold-completed callbacks held back by deferHoldDone.
    void completeHolds()
    {
        // The list is emptied before the first callback runs: a hold placed from inside a callback
        // is parked for the next completeHolds() and does not alter the list being walked.
        for (const auto &done : std::exchange(pendingHolds, {})) {
            if (done)
                done();
        }
    }
    // The calls terminated so far (keys only).
    QStringList terminatedKeys() const
    {
        QStringList out;
        for (const auto &t : terminated)
            out.append(t.first);
        return out;
    }
    std::optional<QString> sipCallId(const QString &callId) const override
    {
        // Derived from the key, so tests can predict it: "a" gives "a@sip", and nothing once the
        // call has ended.
        return calls.contains(callId) ? std::optional<QString>(callId + QStringLiteral("@sip")) : std::nullopt;
    }
    bool isRegistered() const override { return running && registered; }
    VideoCallEngine *videoEngine() override { return video; }

    // What the stack reports.
    void emitRegistered()
    {
        // Set before the event, so a handler that asks isRegistered() gets the new answer,
        // provided start() has run.
        registered = true;
        Q_EMIT event(EngineRegistered{});
    }
    void emitRegistrationFailed()
    {
        registered = false;
        Q_EMIT event(EngineRegistrationFailed{});
    }
    void emitDisconnected()
    {
        registered = false;
        Q_EMIT event(EngineDisconnected{});
    }
    void emitCallStarted(const QString &id, bool incoming, const QString &number)
    {
        // Added before the event, so a handler can hold or transfer the call straight away.
        calls.append(id);
        Q_EMIT event(EngineCallStarted{id, incoming, std::nullopt, number});
    }
    void emitCallConfirmed(const QString &id) { Q_EMIT event(EngineCallConfirmed{id}); }
    void emitCallEnded(const QString &id, CallEndReason reason)
    {
        // Removed before the event, so a handler already finds the call gone.
        calls.removeAll(id);
        Q_EMIT event(EngineCallEnded{id, reason});
    }

Q_SIGNALS:
    void dialsReleased();

public:
    QList<Start> starts;
    QList<PhoneCredentials> updates;
    QStringList dialled;
    QStringList answered;
    QList<std::pair<QString, bool>> terminated;
    QStringList dtmf;
    QStringList calls;
    QList<Dial> dials;
    QList<Transfer> transfers;
    QSet<QString> held;
    QHash<QString, bool> muted;
    QList<std::function<void()>> pendingHolds;
    bool refuseHold = false;
    // Dials wait for releaseDials().
    bool deferDials = false;
    // Dials waiting for releaseDials(): a test releases them before it ends, or their frames leak.
    int heldDials = 0;
    bool deferHoldDone = false;
    int stops = 0;
    bool running = false;
    bool registered = false;
    bool failStart = false;
    bool acceptDial = true;
    bool speaker = false;
    // The video side a test gives the engine; none: no video.
    VideoCallEngine *video = nullptr;
};

} // namespace vq::test
