#pragma once
// The single holder of PhoneState and the only user of the phone engine: keeps the SIP line up
// (phone session, registration, renewal, retries, restarts on sign-in, network and foreground
// changes) and runs the one call the client handles.

#include "app/scope/scope.h"
#include "features/phone/phone_state.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace vq {

class PhoneController : public QObject {
    Q_OBJECT
    Q_PROPERTY(vq::PhoneState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool showsCallScreen READ showsCallScreen NOTIFY stateChanged)
    Q_PROPERTY(bool canDial READ canDial NOTIFY stateChanged)
public:
    explicit PhoneController(Scope &scope, QObject *parent = nullptr);
    ~PhoneController() override;

    const PhoneState &state() const { return m_state; }
    bool showsCallScreen() const { return m_state.showsCallScreen(); }
    bool canDial() const { return m_state.canDial(); }

    // Brings the line up. showing: an error to keep on screen while this retry runs.
    QCoro::Task<> start(std::optional<PhoneError> showing = std::nullopt);
    // Takes the line down and publishes next.
    void stop(PhoneStatus next = PhoneStatus::Idle);

Q_SIGNALS:
    void stateChanged();

protected:
    void publish(PhoneState next);

private:
    Scope &m_scope;
    PhoneState m_state;
};

extern const Provider<PhoneController> phoneControllerProvider;

} // namespace vq
