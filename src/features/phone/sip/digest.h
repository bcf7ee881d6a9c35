#pragma once
// HTTP digest authentication as SIP uses it (MD5 or SHA-256, with or without qop "auth").

#include <QString>

#include <optional>

namespace vq::sip {

struct DigestChallenge {
    QString realm;
    QString nonce;
    QString opaque;
    QString algorithm;   // "MD5" when absent
    bool qopAuth = false; // the challenge offers qop "auth"
    bool hasQop = false;  // the challenge names any qop
    bool stale = false;

    // Parses a WWW-Authenticate or Proxy-Authenticate value; nothing when it is not a digest challenge
    // this side can answer (unknown algorithm, or qop without "auth").
    static std::optional<DigestChallenge> parse(const QString &headerValue);
};

struct DigestCredentials {
    QString username;
    QString password;
};

// The Authorization (or Proxy-Authorization) value answering a challenge for method and uri.
// nonceCount counts the requests made with this nonce; cnonce is the client nonce to use.
QString digestAuthorization(const DigestChallenge &challenge, const DigestCredentials &credentials,
                            const QString &method, const QString &uri, quint32 nonceCount,
                            const QString &cnonce, const QString &entityBody = {});

// Only the response hash (for checking known vectors).
QString digestResponse(const DigestChallenge &challenge, const DigestCredentials &credentials,
                       const QString &method, const QString &uri, quint32 nonceCount, const QString &cnonce);

} // namespace vq::sip
