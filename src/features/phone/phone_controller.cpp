#include "features/phone/phone_controller.h"

namespace vq {

const Provider<PhoneController> phoneControllerProvider{
    "phoneControllerProvider", [](Scope &scope) { return std::make_shared<PhoneController>(scope); }};

PhoneController::PhoneController(Scope &scope, QObject *parent)
    : QObject(parent)
    , m_scope(scope)
{
}

PhoneController::~PhoneController() = default;

QCoro::Task<> PhoneController::start(std::optional<PhoneError>)
{
    co_return;
}

void PhoneController::stop(PhoneStatus next)
{
    publish(PhoneState::withoutCall(std::nullopt, next));
}

void PhoneController::publish(PhoneState next)
{
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

} // namespace vq
