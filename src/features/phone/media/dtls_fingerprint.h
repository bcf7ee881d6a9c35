#pragma once
// The certificate fingerprints of SDP ("a=fingerprint:sha-256 AB:CD:..."), and the check that the
// certificate the other side showed in the secure handshake is one of them.

#include <QList>
#include <QString>

namespace vq::media {

struct Fingerprint {
    QString algorithm; // lower case: "sha-256", "sha-1", ...
    QString value;     // upper-case hex bytes joined by ":"
    bool operator==(const Fingerprint &) const = default;
};

// Every fingerprint of the first audio line, else of the session.
QList<Fingerprint> fingerprintsOf(const QString &sdp);

// The fingerprint of a PEM certificate with the given algorithm; empty when the algorithm is
// unknown or the text holds no certificate.
QString fingerprintOf(const QByteArray &pem, const QString &algorithm);

// True when the certificate matches one of the fingerprints.
bool certificateMatches(const QByteArray &pem, const QList<Fingerprint> &fingerprints);

} // namespace vq::media
