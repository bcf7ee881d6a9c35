/*
 * Answers SIP digest challenges. DigestChallenge::parse turns a header value into a challenge, and
 * digestAuthorization writes the reply, taking its hash from digestResponse. No state is kept
 * between calls: the caller counts the uses of a nonce and supplies the client nonce.
 */
#include "features/phone/sip/digest.h"

#include "features/phone/sip/uri.h"

#include <QCryptographicHash>

namespace vq::sip {

namespace {

QCryptographicHash::Algorithm hashOf(const QString &algorithm)
{
    // Names other than the two SHA-256 forms fall back to MD5. For a parsed challenge that means
    // MD5 or MD5-SESS, since parse refuses the rest.
    const QString a = algorithm.toUpper();
    return (a == QLatin1String("SHA-256") || a == QLatin1String("SHA-256-SESS")) ? QCryptographicHash::Sha256
                                                                                 : QCryptographicHash::Md5;
}

QString h(QCryptographicHash::Algorithm algorithm, const QString &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data.toUtf8(), algorithm).toHex());
}

} // namespace

std::optional<DigestChallenge> DigestChallenge::parse(const QString &headerValue)
{
    const QString value = headerValue.trimmed();
    // The length test comes before value[6], the character after the six letters of "Digest", so a
    // bare "Digest" is refused without reading past its end.
    if (!value.startsWith(QLatin1String("Digest"), Qt::CaseInsensitive) || value.size() < 7 || !value[6].isSpace())
        return std::nullopt;
    const auto items = text::splitOutside(QStringView(value).mid(7), QLatin1Char(','));
    if (!items)
        return std::nullopt;
    DigestChallenge c;
    QString qop;
    for (QStringView item : *items) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Refuses an item without "=" as well as one with nothing before it.
        if (eq <= 0)
            return std::nullopt;
        const QString name = item.left(eq).trimmed().toString().toLower();
        QStringView raw = item.mid(eq + 1).trimmed();
        QString v;
        if (raw.startsWith(QLatin1Char('"'))) {
            auto unq = text::unquoted(raw);
            if (!unq)
                return std::nullopt;
            v = *unq;
        } else {
            v = raw.toString();
        }
        // Parameters not named here are ignored, and a repeated one overwrites the earlier value.
        if (name == QLatin1String("realm"))
            c.realm = v;
        else if (name == QLatin1String("nonce"))
            c.nonce = v;
        else if (name == QLatin1String("opaque"))
            c.opaque = v;
        else if (name == QLatin1String("algorithm"))
            c.algorithm = v;
        else if (name == QLatin1String("qop"))
            qop = v;
        else if (name == QLatin1String("stale"))
            c.stale = v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    if (c.nonce.isEmpty())
        return std::nullopt;
    if (c.algorithm.isEmpty())
        c.algorithm = QStringLiteral("MD5");
    static const QStringList supported{QStringLiteral("MD5"), QStringLiteral("MD5-SESS"), QStringLiteral("SHA-256"),
                                       QStringLiteral("SHA-256-SESS")};
    if (!supported.contains(c.algorithm.toUpper()))
        return std::nullopt;
    // Without qop both flags stay false, and digestResponse then uses the short form without count
    // and client nonce.
    if (!qop.isEmpty()) {
        c.hasQop = true;
        for (const QString &q : qop.split(QLatin1Char(',')))
            if (q.trimmed().compare(QLatin1String("auth"), Qt::CaseInsensitive) == 0)
                c.qopAuth = true;
        if (!c.qopAuth)
            return std::nullopt; // only auth-int offered
    }
    return c;
}

QString digestResponse(const DigestChallenge &c, const DigestCredentials &credentials, const QString &method,
                       const QString &uri, quint32 nonceCount, const QString &cnonce)
{
    const auto algorithm = hashOf(c.algorithm);
    QString ha1 = h(algorithm, credentials.username + QLatin1Char(':') + c.realm + QLatin1Char(':') + credentials.password);
    // The session variants hash the first result again with both nonces, so their key changes with
    // each new nonce pair.
    if (c.algorithm.endsWith(QLatin1String("-sess"), Qt::CaseInsensitive))
        ha1 = h(algorithm, ha1 + QLatin1Char(':') + c.nonce + QLatin1Char(':') + cnonce);
    const QString ha2 = h(algorithm, method + QLatin1Char(':') + uri);
    if (c.qopAuth) {
        // Eight hex digits padded with zeros: a count of 10 gives 0000000a. digestAuthorization
        // must write the same text as nc, or the other side computes a different hash.
        const QString nc = QStringLiteral("%1").arg(nonceCount, 8, 16, QLatin1Char('0'));
        return h(algorithm, ha1 + QLatin1Char(':') + c.nonce + QLatin1Char(':') + nc + QLatin1Char(':') + cnonce
                                + QStringLiteral(":auth:") + ha2);
    }
    return h(algorithm, ha1 + QLatin1Char(':') + c.nonce + QLatin1Char(':') + ha2);
}

QString digestAuthorization(const DigestChallenge &c, const DigestCredentials &credentials, const QString &method,
                            const QString &uri, quint32 nonceCount, const QString &cnonce, const QString &)
{
    // One arg() call fills all places in a single pass, so a "%1" inside a user name or nonce is
    // not taken for a placeholder. The algorithm goes back as the challenge spelled it.
    QString out = QStringLiteral("Digest username=%1, realm=%2, nonce=%3, uri=%4, response=\"%5\", algorithm=%6")
                      .arg(text::quoted(credentials.username), text::quoted(c.realm), text::quoted(c.nonce),
                           text::quoted(uri), digestResponse(c, credentials, method, uri, nonceCount, cnonce),
                           c.algorithm);
    if (!c.opaque.isEmpty())
        out += QStringLiteral(", opaque=") + text::quoted(c.opaque);
    if (c.qopAuth)
        out += QStringLiteral(", qop=auth, nc=%1, cnonce=%2")
                   .arg(QStringLiteral("%1").arg(nonceCount, 8, 16, QLatin1Char('0')), text::quoted(cnonce));
    return out;
}

} // namespace vq::sip
