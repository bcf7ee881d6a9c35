/*
 * Keeps the session, the cached identity and the PBX trust as separate entries of one key-value
 * storage. The entries are read and written one after another, so the readers decide what an
 * incomplete set means: a session needs both its halves, a trust needs its pin. Each await in a
 * member goes through m_tasks, so a frame whose store was destroyed ends with TaskCanceled before
 * it reads m_storage again.
 */
#include "secure_session_store.h"

namespace vq {

namespace {

// Stores value under key, or removes the key when there is none.
Task<> writeOrRemove(SecureKeyValueStorage &storage, QString key, std::optional<QString> value)
{
    // These awaits are unguarded: the frame owns its key and value and never reads the store
    // object, but the storage must outlive it.
    if (value)
        co_await storage.write(key, *value);
    else
        co_await storage.remove(key);
}

} // namespace

// Reading the storage inside the factory creates it first, so the scope's reverse disposal
// destroys this store before the storage it points to.
const Provider<SecureSessionStore> secureSessionStoreProvider{
    "secureSessionStoreProvider",
    [](Scope &scope) { return std::make_shared<SecureSessionStore>(scope.read(secureKeyValueStorageProvider)); }};

SecureSessionStore::SecureSessionStore(SecureKeyValueStorage &storage)
    : m_storage(&storage)
{
}

Task<std::optional<StoredSession>> SecureSessionStore::read()
{
    const auto apiUrl = co_await m_tasks(m_storage->read(apiUrlKey));
    const auto accessToken = co_await m_tasks(m_storage->read(accessTokenKey));
    // Presence counts, not content: an entry holding an empty string is still present.
    if (apiUrl && accessToken)
        co_return StoredSession{*apiUrl, *accessToken};
    // Exactly one half is present here. If erasing it fails, the caller gets that exception
    // instead of none.
    if (apiUrl || accessToken) {
        // Half a session is no session: nothing of it may survive.
        co_await m_tasks(clear());
    }
    co_return std::nullopt;
}

Task<> SecureSessionStore::write(StoredSession session)
{
    co_await m_tasks(m_storage->write(apiUrlKey, session.apiUrl));
    co_await m_tasks(m_storage->write(accessTokenKey, session.accessToken));
}

Task<> SecureSessionStore::checkWritable()
{
    co_await m_tasks(m_storage->write(probeKey, QStringLiteral("probe")));
    co_await m_tasks(m_storage->remove(probeKey));
}

Task<> SecureSessionStore::clear()
{
    // If clearing stops after the token is gone, the address left behind makes the next read()
    // clear again.
    co_await m_tasks(m_storage->remove(accessTokenKey));
    co_await m_tasks(m_storage->remove(apiUrlKey));
    co_await m_tasks(m_storage->remove(identityKey));
    co_await m_tasks(clearTrust());
}

Task<std::optional<PbxTrust>> SecureSessionStore::readTrust()
{
    const auto pin = co_await m_tasks(m_storage->read(tlsPinKey));
    if (!pin)
        co_return std::nullopt;
    const auto authority = co_await m_tasks(m_storage->read(tlsAuthorityKey));
    const auto firstUse = co_await m_tasks(m_storage->read(tlsFirstUseKey));
    const auto publicHost = co_await m_tasks(m_storage->read(tlsPublicHostKey));
    // Only the exact text "true" gives true; an absent entry compares unequal and reads as false.
    co_return PbxTrust{*pin, authority, firstUse == QStringLiteral("true"), publicHost};
}

Task<> SecureSessionStore::writeTrust(PbxTrust trust)
{
    co_await m_tasks(writeOrRemove(*m_storage, tlsPublicHostKey, trust.publicHost));
    co_await m_tasks(m_storage->write(tlsPinKey, trust.tlsPin));
    // An authority left over from an earlier trust must not stand next to a new pin.
    co_await m_tasks(writeOrRemove(*m_storage, tlsAuthorityKey, trust.authority));
    // The flag is written even when false, so that a "true" from an earlier trust is overwritten.
    co_await m_tasks(
        m_storage->write(tlsFirstUseKey, trust.firstUse ? QStringLiteral("true") : QStringLiteral("false")));
}

Task<> SecureSessionStore::clearTrust()
{
    co_await m_tasks(m_storage->remove(tlsPublicHostKey));
    co_await m_tasks(m_storage->remove(tlsFirstUseKey));
    co_await m_tasks(m_storage->remove(tlsAuthorityKey));
    co_await m_tasks(m_storage->remove(tlsPinKey));
}

Task<std::optional<QString>> SecureSessionStore::readIdentity()
{
    co_return co_await m_tasks(m_storage->read(identityKey));
}

Task<> SecureSessionStore::writeIdentity(QString json) { co_await m_tasks(m_storage->write(identityKey, json)); }

} // namespace vq
