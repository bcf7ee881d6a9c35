// The fingerprints named in SDP and the check of a certificate against them.

#include "features/phone/media/dtls_fingerprint.h"

#include <QTest>

using namespace vq::media;

namespace {

// A self-signed certificate made for this test, with its fingerprints as openssl prints them.
const QByteArray kCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBhjCCASugAwIBAgIUcwasik1xB3vTREOweuc2XOJJ2tcwCgYIKoZIzj0EAwIw\n"
    "GDEWMBQGA1UEAwwNdnEtbWVkaWEtdGVzdDAeFw0yNjEyMTQwOTI5MjRaFw0zNjEy\n"
    "MTEwOTI5MjRaMBgxFjAUBgNVBAMMDXZxLW1lZGlhLXRlc3QwWTATBgcqhkjOPQIB\n"
    "BggqhkjOPQMBBwNCAATOUQ9oKeolFXYkHfytX8PYvpeQfNFiWu0a7tqv7kaxoZsU\n"
    "JFBTHm3xJD7o9gDDgPUJpgKCGS2DwbL/LRA14elHo1MwUTAdBgNVHQ4EFgQUJlEj\n"
    "4IeAP/Zz4mXShsNS1IhuUYAwHwYDVR0jBBgwFoAUJlEj4IeAP/Zz4mXShsNS1Ihu\n"
    "UYAwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEA2O4u+5MOPZMe\n"
    "J5QhioWqcsYaBQxBcN6UCZ2DYDKXCosCIQDZSGZ5MSOn8pKvXASy6djaO2Q2CjfS\n"
    "19e2+FycAR6Gtg==\n"
    "-----END CERTIFICATE-----\n";
const QString kSha256 = QStringLiteral("93:C1:02:4F:D9:1C:6F:EA:6C:50:A2:1C:7A:C4:92:33:72:77:98:29:14:2A:91:41:E9:52:74:8C:D9:11:86:11");
const QString kSha1 = QStringLiteral("DB:6D:FB:09:D5:F2:51:39:B5:29:1F:E2:DC:3A:48:D0:D5:4C:5B:12");

} // namespace

class TestDtlsFingerprint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsFingerprintsOfTheAudioLineFirst()
    {
        const QString sdp = QStringLiteral("v=0\r\ns=-\r\na=fingerprint:sha-1 AA:BB\r\n"
                                           "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=fingerprint:SHA-256 ab:cd\r\n"
                                           "a=fingerprint:sha-384 EF:01\r\n"
                                           "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=fingerprint:sha-512 99:99\r\n");
        QCOMPARE(fingerprintsOf(sdp), (QList<Fingerprint>{{"sha-256", "AB:CD"}, {"sha-384", "EF:01"}}));
    }

    void fallsBackToTheSessionFingerprint()
    {
        const QString sdp = QStringLiteral("v=0\r\ns=-\r\na=fingerprint:sha-256 AA:BB\r\n"
                                           "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n");
        QCOMPARE(fingerprintsOf(sdp), (QList<Fingerprint>{{"sha-256", "AA:BB"}}));
        QVERIFY(fingerprintsOf(QStringLiteral("v=0\r\nm=audio 9 RTP/AVP 0\r\n")).isEmpty());
    }

    void refusesBrokenCertificates_data()
    {
        QTest::addColumn<QByteArray>("pem");
        QTest::newRow("no end") << kCertificate.left(kCertificate.indexOf("-----END"));
        QTest::newRow("no begin") << kCertificate.mid(30);
        QTest::newRow("end before begin") << QByteArray("-----END CERTIFICATE-----\n-----BEGIN CERTIFICATE-----\n");
        QTest::newRow("not base64") << QByteArray("-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n");
    }
    void refusesBrokenCertificates()
    {
        QFETCH(QByteArray, pem);
        QVERIFY(!certificateMatches(pem, {{"sha-256", kSha256}}));
    }

    void matchesOnlyTheNamedCertificate()
    {
        QCOMPARE(fingerprintOf(kCertificate, QStringLiteral("sha-256")), kSha256);
        QCOMPARE(fingerprintOf(kCertificate, QStringLiteral("sha-1")), kSha1);
        const QString sha256 = kSha256;
        QVERIFY(certificateMatches(kCertificate, {{"sha-1", "00:11"}, {"sha-256", sha256}}));
        QVERIFY(certificateMatches(kCertificate, {{"sha-1", kSha1}}));
        QString other = sha256;
        other[0] = other[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        QVERIFY(!certificateMatches(kCertificate, {{"sha-256", other}}));
        QVERIFY(!certificateMatches(kCertificate, {{"md5", sha256}}));
        QVERIFY(!certificateMatches(QByteArray(), {{"sha-256", sha256}}));
        QVERIFY(!certificateMatches(kCertificate, {}));
    }
};

QTEST_GUILESS_MAIN(TestDtlsFingerprint)
#include "test_dtls_fingerprint.moc"
