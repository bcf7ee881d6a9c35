#pragma once
// Registration of this device's push token for incoming calls. The marker key remembers which token
// the relay knows; the desktop build registers nothing but still forgets the marker when a session
// ends or a new one is accepted.

#include "core/scope/scope.h"

#include <QString>

#include "core/task.h"

namespace vq {

class PushWakeGateway;
class SecureKeyValueStorage;

inline const QString kPushSyncedTokenKey = QStringLiteral("velloquin.push.synced_token");

class PushRegistration {
public:
    PushRegistration(PushWakeGateway &gateway, SecureKeyValueStorage &storage);

    // Brings the relay up to date with the current token. Nothing to do on a desktop.
    Task<> sync();
    // Drops the marker of the registered token. Storage errors propagate.
    Task<> forget();

private:
    PushWakeGateway &m_gateway;
    SecureKeyValueStorage &m_storage;
};

extern const Provider<PushRegistration> pushRegistrationProvider;

} // namespace vq
