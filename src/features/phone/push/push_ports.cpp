/*
 * Defines the three providers of the push folder and the desktop bodies of its coroutines. Reading
 * pushRegistrationProvider also reads the wake gateway and the key-value storage from the same
 * scope, while the two gateways depend on nothing.
 */
#include "lock_screen_gateway.h"
#include "push_registration.h"
#include "push_wake_gateway.h"

#include "core/secure_key_value_storage.h"

namespace vq {

const Provider<PushWakeGateway> pushWakeGatewayProvider{
    "pushWakeGatewayProvider", [](Scope &) { return std::make_shared<NativePushWakeGateway>(); }};

const Provider<LockScreenGateway> lockScreenGatewayProvider{
    "lockScreenGatewayProvider", [](Scope &) { return std::make_shared<NativeLockScreenGateway>(); }};

const Provider<PushRegistration> pushRegistrationProvider{
    "pushRegistrationProvider", [](Scope &scope) {
        // The registration keeps both as references, so the gateway and the storage have to
        // outlive it.
        return std::make_shared<PushRegistration>(scope.read(pushWakeGatewayProvider),
                                                  scope.read(secureKeyValueStorageProvider));
    }};

Task<QList<WakeCall>> NativePushWakeGateway::takePending() { co_return QList<WakeCall>{}; }

Task<bool> NativeLockScreenGateway::requestUnlock() { co_return true; }

PushRegistration::PushRegistration(PushWakeGateway &gateway, SecureKeyValueStorage &storage)
    : m_gateway(gateway)
    , m_storage(storage)
{
}

Task<> PushRegistration::sync() { co_return; }

Task<> PushRegistration::forget() { co_await m_storage.remove(kPushSyncedTokenKey); }

} // namespace vq
