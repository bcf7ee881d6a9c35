#pragma once
// The registration of this device for chat pushes.

#include "core/scope/scope.h"

#include <QString>

#include "core/task.h"

namespace vq {

class SecureKeyValueStorage;

inline const QString chatPushSyncedKey = QStringLiteral("velloquin.chat_push.synced");

class ChatPushRegistration {
public:
    explicit ChatPushRegistration(SecureKeyValueStorage &storage);

    // Forgets what was registered: deletes "velloquin.chat_push.synced" from secure storage. Sends
    // nothing to the PBX. Storage errors propagate.
    Task<> forget();

private:
    SecureKeyValueStorage &m_storage;
};

extern const Provider<ChatPushRegistration> chatPushRegistrationProvider;

} // namespace vq
