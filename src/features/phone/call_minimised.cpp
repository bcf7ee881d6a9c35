/*
 * Holds one flag that minimise() raises and restore() lowers, both through set(). The phone's
 * state has the last word: minimise() checks it before raising the flag, and every stateChanged
 * checks it again and lowers a raised flag that no longer fits.
 */
#include "features/phone/call_minimised.h"

#include "core/ui_thread.h"
#include "features/phone/phone_controller.h"

namespace vq {

const Provider<CallMinimised> callMinimisedProvider{
    "callMinimisedProvider",
    [](Scope &scope) { return std::make_shared<CallMinimised>(scope.read(phoneControllerProvider)); }};

CallMinimised::CallMinimised(PhoneController &phone)
    : m_phone(phone)
{
    VQ_ASSERT_UI_THREAD();
    connect(&m_phone, &PhoneController::stateChanged, this, [this] {
        if (m_value && !mayStayMinimised())
            set(false);
    });
}

bool CallMinimised::mayStayMinimised() const
{
    const PhoneState &s = m_phone.state();
    return s.showsCallScreen() && !s.answeringWake
        && (s.status == PhoneStatus::InCall || s.status == PhoneStatus::Calling);
}

void CallMinimised::minimise()
{
    if (mayStayMinimised())
        set(true);
}

void CallMinimised::restore() { set(false); }

void CallMinimised::set(bool value)
{
    if (value == m_value)
        return;
    // Stored before the signal, so that a slot reading value() gets the new one.
    m_value = value;
    Q_EMIT changed();
}

} // namespace vq
