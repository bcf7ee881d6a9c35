// Digest authentication: the published MD5 example and the challenges the user agent answers.

#include "features/phone/sip/digest.h"

#include <QTest>

using namespace vq::sip;

// Fixed nonces and client nonces make each hash reproducible, so results are compared as exact
// strings. The table at the end covers which challenges parse at all.
class TestSipDigest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersTheRfc2617Example()
    {
        const auto c = DigestChallenge::parse(QStringLiteral(
            "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
            "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
        QVERIFY(c);
        // The challenge offers both auth and auth-int, and having auth in the list is enough.
        QVERIFY(c->qopAuth);
        // The challenge names no algorithm, so this checks the default.
        QCOMPARE(c->algorithm, QStringLiteral("MD5"));
        const DigestCredentials who{QStringLiteral("Mufasa"), QStringLiteral("Circle Of Life")};
        QCOMPARE(digestResponse(*c, who, QStringLiteral("GET"), QStringLiteral("/dir/index.html"), 1,
                                QStringLiteral("0a4f113b")),
                 QStringLiteral("6629fae49393a05397450978507c4ef1"));
        const QString header = digestAuthorization(*c, who, QStringLiteral("GET"), QStringLiteral("/dir/index.html"), 1,
                                                   QStringLiteral("0a4f113b"));
        // The count passed as 1 must appear as eight hexadecimal digits.
        QVERIFY(header.contains(QStringLiteral("nc=00000001")));
        // The comma belongs to the check: it rules out auth-int and a quoted value.
        QVERIFY(header.contains(QStringLiteral("qop=auth,")));
        QVERIFY(header.contains(QStringLiteral("cnonce=\"0a4f113b\"")));
        QVERIFY(header.contains(QStringLiteral("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"")));
        QVERIFY(header.contains(QStringLiteral("response=\"6629fae49393a05397450978507c4ef1\"")));
    }

    void answersWithoutQop()
    {
        // RFC 2069 form: MD5(HA1:nonce:HA2).
        const auto c = DigestChallenge::parse(QStringLiteral("Digest realm=\"r\", nonce=\"n\""));
        QVERIFY(c);
        QVERIFY(!c->qopAuth);
        const DigestCredentials who{QStringLiteral("u"), QStringLiteral("p")};
        // Hex text rather than raw bytes, because the digest formula joins the inner hashes in
        // their hex form.
        const auto md5 = [](const QByteArray &s) { return QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex(); };
        // HA1 covers user, realm and password (u:r:p), HA2 the method and URI. The count 1 and
        // client nonce x passed below must not influence the result, as they enter the hash only
        // with qop.
        const QByteArray expected = md5(md5("u:r:p") + ":n:" + md5("REGISTER:sip:pbx"));
        QCOMPARE(digestResponse(*c, who, QStringLiteral("REGISTER"), QStringLiteral("sip:pbx"), 1, QStringLiteral("x")),
                 QString::fromLatin1(expected));
        QVERIFY(!digestAuthorization(*c, who, QStringLiteral("REGISTER"), QStringLiteral("sip:pbx"), 1, QStringLiteral("x"))
                     .contains(QStringLiteral("qop")));
    }

    void readsChallenges_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("stale");
        QTest::newRow("md5") << "Digest realm=\"a\", nonce=\"b\", algorithm=MD5, qop=\"auth\"" << true << false;
        // The upper-case value must be read as true.
        QTest::newRow("stale") << "Digest realm=\"a\", nonce=\"b\", stale=TRUE" << true << true;
        QTest::newRow("sha-256") << "Digest realm=\"a\", nonce=\"b\", algorithm=SHA-256" << true << false;
        QTest::newRow("basic") << "Basic realm=\"a\"" << false << false;
        QTest::newRow("no nonce") << "Digest realm=\"a\"" << false << false;
        // Unlike the list in the first test, this one leaves no quality of protection the parser
        // accepts.
        QTest::newRow("auth-int only") << "Digest realm=\"a\", nonce=\"b\", qop=\"auth-int\"" << false << false;
        QTest::newRow("unknown algorithm") << "Digest realm=\"a\", nonce=\"b\", algorithm=AKAv1-MD5" << false << false;
        // The quote opened at realm closes just before b, so the nonce is swallowed into the realm
        // and the last quote stays open.
        QTest::newRow("unclosed quote") << "Digest realm=\"a, nonce=\"b\"" << false << false;
    }
    void readsChallenges()
    {
        QFETCH(QString, header);
        QFETCH(bool, usable);
        const auto c = DigestChallenge::parse(header);
        QCOMPARE(bool(c), usable);
        // The stale column counts only for usable rows, since a refused challenge has no fields to
        // read.
        if (c)
            QTEST(c->stale, "stale");
    }
};

QTEST_GUILESS_MAIN(TestSipDigest)
#include "test_sip_digest.moc"
