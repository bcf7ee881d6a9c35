#pragma once
// A phone engine the test drives by hand: it records what the controller asks and emits the events
// the test chooses.

#include "features/phone/phone_engine.h"

#include <QList>

namespace vq::test {

class FakePhoneEngine final : public PhoneEngine {
    Q_OBJECT
public:
    struct Start {
        PhoneCredentials credentials;
        QString displayName;
        std::optional<QSslConfiguration> tls;
    };

    vq::Task<> start(PhoneCredentials credentials, QString displayName,
                        std::optional<QSslConfiguration> tls) override
    {
        stop();
        starts.append({credentials, displayName, tls});
        if (failStart)
            throw std::runtime_error("the stack did not start");
        running = true;
        co_return;
    }
    void stop() override
    {
        if (running)
            ++stops;
        running = false;
        registered = false;
        calls.clear();
    }
    void updateCredentials(const PhoneCredentials &credentials) override
    {
        if (running)
            updates.append(credentials);
    }
    vq::Task<bool> dial(QString number, bool) override
    {
        if (!running)
            co_return false;
        dialled.append(number);
        co_return acceptDial;
    }
    void answer(const QString &callId) override { answered.append(callId); }
    void terminate(const QString &callId, bool busy) override { terminated.append({callId, busy}); }
    bool hold(const QString &callId, std::function<void()> onHeld) override
    {
        if (!calls.contains(callId))
            return false;
        if (onHeld)
            onHeld();
        return true;
    }
    bool unhold(const QString &callId) override { return calls.contains(callId); }
    bool isLocallyHeld(const QString &) const override { return false; }
    void setMuted(const QString &, bool) override {}
    void setSpeaker(bool on) override { speaker = on; }
    void sendDtmf(const QString &callId, const QString &tones) override { dtmf.append(callId + u':' + tones); }
    void transfer(const QString &, std::function<void()>, std::function<void()> onFailed, const QString &,
                  std::optional<QString>) override
    {
        onFailed();
    }
    std::optional<QString> sipCallId(const QString &callId) const override
    {
        return calls.contains(callId) ? std::optional<QString>(callId + QStringLiteral("@sip")) : std::nullopt;
    }
    bool isRegistered() const override { return running && registered; }

    // What the stack reports.
    void emitRegistered()
    {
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
        calls.append(id);
        Q_EMIT event(EngineCallStarted{id, incoming, std::nullopt, number});
    }
    void emitCallEnded(const QString &id, CallEndReason reason)
    {
        calls.removeAll(id);
        Q_EMIT event(EngineCallEnded{id, reason});
    }

    QList<Start> starts;
    QList<PhoneCredentials> updates;
    QStringList dialled;
    QStringList answered;
    QList<std::pair<QString, bool>> terminated;
    QStringList dtmf;
    QStringList calls;
    int stops = 0;
    bool running = false;
    bool registered = false;
    bool failStart = false;
    bool acceptDial = true;
    bool speaker = false;
};

} // namespace vq::test
