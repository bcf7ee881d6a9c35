/*
 * Reads certificate fingerprints out of SDP text and checks a PEM certificate against them.
 * fingerprintsOf() picks the lines that count and has them split into algorithm and value;
 * certificateMatches() then hashes the certificate with each entry's algorithm through
 * fingerprintOf(). Both sides end up as upper-case hex joined by colons, so comparing the strings
 * is enough.
 */
#include "features/phone/media/dtls_fingerprint.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <optional>

namespace vq::media {

namespace {

std::optional<QCryptographicHash::Algorithm> hashOf(const QString &algorithm)
{
    if (algorithm == QLatin1String("sha-1"))
        return QCryptographicHash::Sha1;
    if (algorithm == QLatin1String("sha-224"))
        return QCryptographicHash::Sha224;
    if (algorithm == QLatin1String("sha-256"))
        return QCryptographicHash::Sha256;
    if (algorithm == QLatin1String("sha-384"))
        return QCryptographicHash::Sha384;
    if (algorithm == QLatin1String("sha-512"))
        return QCryptographicHash::Sha512;
    return std::nullopt;
}

QList<Fingerprint> fingerprintsIn(const QStringList &lines)
{
    QList<Fingerprint> result;
    for (const QString &line : lines) {
        const QString value = line.mid(int(qstrlen("a=fingerprint:"))).trimmed();
        const int space = value.indexOf(QLatin1Char(' '));
        // The value is trimmed, so this drops lines that have an algorithm but nothing after it.
        if (space <= 0)
            continue;
        // "SHA-256 ab:cd" becomes {"sha-256", "AB:CD"}; hashOf() compares exactly and knows only
        // lower-case names.
        result.append({value.left(space).toLower(), value.mid(space + 1).trimmed().toUpper()});
    }
    return result;
}

} // namespace

QList<Fingerprint> fingerprintsOf(const QString &sdp)
{
    QStringList sessionLines;
    QStringList audioLines;
    enum { Session, Audio, OtherMedia, LaterMedia } section = Session;
    bool audioSeen = false;
    for (const QString &raw : sdp.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m="))) {
            if (line.startsWith(QLatin1String("m=audio ")) && !audioSeen) {
                section = Audio;
                audioSeen = true;
            } else {
                // A second audio line lands here too, so its fingerprints are not collected.
                section = audioSeen ? LaterMedia : OtherMedia;
            }
            continue;
        }
        if (!line.startsWith(QLatin1String("a=fingerprint:")))
            continue;
        if (section == Session)
            sessionLines.append(line);
        else if (section == Audio)
            audioLines.append(line);
    }
    // Fingerprints of the audio section replace those of the session; the two are never mixed.
    return fingerprintsIn(audioLines.isEmpty() ? sessionLines : audioLines);
}

QString fingerprintOf(const QByteArray &pem, const QString &algorithm)
{
    const auto hash = hashOf(algorithm);
    if (!hash)
        return {};
    static const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    static const QByteArray end = "-----END CERTIFICATE-----";
    const int from = pem.indexOf(begin);
    // The search starts at the begin marker, so with several certificates in the text the first
    // one is hashed.
    const int to = pem.indexOf(end, from < 0 ? 0 : from);
    if (from < 0 || to < 0)
        return {};
    // simplified() turns line breaks into single spaces and replace() removes them; the hash is
    // taken over the decoded bytes, not the PEM text.
    const QByteArray der = QByteArray::fromBase64(pem.mid(from + begin.size(), to - from - begin.size()).simplified().replace(' ', ""));
    if (der.isEmpty())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(der, *hash).toHex(':').toUpper());
}

bool certificateMatches(const QByteArray &pem, const QList<Fingerprint> &fingerprints)
{
    for (const Fingerprint &fingerprint : fingerprints) {
        const QString actual = fingerprintOf(pem, fingerprint.algorithm);
        // An empty result means nothing could be hashed, and must not equal an entry with an empty
        // value.
        if (!actual.isEmpty() && actual == fingerprint.value)
            return true;
    }
    return false;
}

} // namespace vq::media
