#pragma once
// The session across restarts: API address, access token, cached identity and PBX trust, kept in the
// platform's secure storage under keys that begin "velloquin.session.".

#include "core/pbx_trust.h"
#include "core/scope/scope.h"
#include "core/secure_key_value_storage.h"

#include <QString>

#include "core/task_guard.h"

#include <optional>

namespace vq {

struct StoredSession {
    QString apiUrl;
    QString accessToken;

    friend bool operator==(const StoredSession &, const StoredSession &) = default;
};

class SecureSessionStore {
public:
    static inline const QString prefix = QStringLiteral("velloquin.session.");
    static inline const QString apiUrlKey = prefix + QStringLiteral("api_url");
    static inline const QString accessTokenKey = prefix + QStringLiteral("access_token");
    static inline const QString identityKey = prefix + QStringLiteral("identity");
    static inline const QString tlsPinKey = prefix + QStringLiteral("tls_pin");
    static inline const QString tlsAuthorityKey = prefix + QStringLiteral("tls_authority");
    static inline const QString tlsFirstUseKey = prefix + QStringLiteral("tls_first_use");
    static inline const QString tlsPublicHostKey = prefix + QStringLiteral("tls_public_host");
    // Written and removed again by checkWritable; never holds anything between calls.
    static inline const QString probeKey = prefix + QStringLiteral("probe");

    explicit SecureSessionStore(SecureKeyValueStorage &storage);

    // The stored session; none when there is none. Half a session (address without token or the
    // reverse) is erased completely, trust and identity included, and reads as none.
    // Reads throw SecureStorageUnavailableException while the storage cannot be used.
    Task<std::optional<StoredSession>> read();
    Task<> write(StoredSession session);
    // Whether the storage takes a value now: writes a probe entry and removes it. Throws the storage's
    // SecureStorageException when it refuses (no default collection, locked, ...). Run before anything
    // is spent that a session which cannot be kept would waste, such as a one-time pairing code.
    Task<> checkWritable();
    // Erases session, identity and trust.
    Task<> clear();

    Task<std::optional<PbxTrust>> readTrust();
    // Replaces the stored trust; keys the new trust has no value for are removed.
    Task<> writeTrust(PbxTrust trust);
    Task<> clearTrust();

    // The cached identity as JSON text.
    Task<std::optional<QString>> readIdentity();
    Task<> writeIdentity(QString json);

private:
    SecureKeyValueStorage *m_storage;
    TaskGuard m_tasks;
};

extern const Provider<SecureSessionStore> secureSessionStoreProvider;

} // namespace vq
