#include "features/chat/chat_push_registration.h"

#include "core/secure_key_value_storage.h"

namespace vq {

ChatPushRegistration::ChatPushRegistration(SecureKeyValueStorage &storage)
    : m_storage(storage)
{
}

Task<> ChatPushRegistration::forget() { co_await m_storage.remove(chatPushSyncedKey); }

const Provider<ChatPushRegistration> chatPushRegistrationProvider{
    "chatPushRegistrationProvider",
    [](Scope &scope) { return std::make_shared<ChatPushRegistration>(scope.read(secureKeyValueStorageProvider)); }};

} // namespace vq
