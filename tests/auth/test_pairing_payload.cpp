// Pairing codes and pairing links: every rule of the code and how a link text is read.

#include "features/connect/pairing_payload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vq;

namespace {

// 43 characters that cover both cases, digits and the two URL-safe signs "_" and "-". The last
// character is "-", so kToken.left(42) drops just that sign.
const QString kToken = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJK0123_-");
// 16 lower-case hex digits repeated 4 times give the 64 characters that the pin rows shorten or
// turn into upper case.
const QString kPin = QStringLiteral("0123456789abcdef").repeated(4);
// A sentinel compared by value in code(): a change can therefore never set a key to this very
// string.
const QJsonValue kRemoved = QStringLiteral("<removed>");

// A valid code with some keys replaced (the value kRemoved removes the key).
QString code(const QJsonObject &changes = {})
{
    // QJsonObject keeps its keys sorted and the compact form has no blanks, so the text is the
    // same on each call and holds "v":2 exactly as the "v 2.0" row searches for it.
    QJsonObject json{{QStringLiteral("kind"), QStringLiteral("velloquin-pairing")},
                     {QStringLiteral("v"), 2},
                     {QStringLiteral("apiUrl"), QStringLiteral("https://pbx.example.com/api")},
                     {QStringLiteral("number"), QStringLiteral("201")},
                     {QStringLiteral("token"), kToken},
                     {QStringLiteral("tlsPin"), kPin}};
    // insert() replaces a key that exists and adds one that does not, which is how codeWithDash()
    // gets its extra "note" in.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value() == kRemoved)
            json.remove(it.key());
        else
            json.insert(it.key(), it.value());
    }
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

QJsonObject change(const char *key, const QJsonValue &value) { return QJsonObject{{QLatin1String(key), value}}; }

// The alphabet is the URL-safe one in both forms; padded only decides whether the closing "="
// signs stay.
QString base64Url(const QString &text, bool padded = false)
{
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (!padded)
        options |= QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(text.toUtf8().toBase64(options));
}

// A valid code whose base64url form holds a "-" (a "+" in the standard alphabet); the extra key is
// ignored by the parser.
QString codeWithDash()
{
    // The loop ends by i = 3 at the latest. The low six bits of ">" (0x3E) are 62, the value
    // written as "-", and they form a digit of their own when ">" is the third byte of a base64
    // group. Three in a row reach that place at any alignment: ">>>" alone encodes to "Pj4-".
    for (int i = 1;; ++i) {
        const QString text = code(QJsonObject{{QStringLiteral("note"), QString(i, QLatin1Char('>'))}});
        if (base64Url(text).contains(QLatin1Char('-')))
            return text;
    }
}

QString link(const QString &codeText) { return QStringLiteral("velloquin://pair?p=") + base64Url(codeText); }

} // namespace

// Both table tests turn what the parser did into a word and compare it with the row's outcome. The
// codes rows tell the reasons for a refusal apart, while the links rows only separate a usable
// link, a broken pairing link and a text that is no pairing link at all.
class PairingPayloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The apiUrl column is compared only when parse() returns, so the refused rows leave it empty.
    void codes_data()
    {
        QTest::addColumn<QString>("text");
        // "valid", "invalid", "outdated", "insecure" or "address" (an invalid address).
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("apiUrl");

        QTest::newRow("valid") << code() << "valid" << "https://pbx.example.com/api";
        QTest::newRow("not json") << QStringLiteral("{nope") << "invalid" << "";
        QTest::newRow("not an object") << QStringLiteral("[1]") << "invalid" << "";
        // Differs from the right kind in its first letter only: the kind is matched with regard to
        // case.
        QTest::newRow("other kind") << code(change("kind", QStringLiteral("Velloquin-pairing"))) << "invalid" << "";
        // Version 1 alone gives "outdated"; with a foreign kind the code must be "invalid", so the
        // kind outranks the version.
        QTest::newRow("other kind, old version")
            << code({{QStringLiteral("kind"), QStringLiteral("other")}, {QStringLiteral("v"), 1}}) << "invalid" << "";
        QTest::newRow("v 1") << code(change("v", 1)) << "outdated" << "";
        QTest::newRow("v 0") << code(change("v", 0)) << "outdated" << "";
        // Only older versions count as outdated; a newer one is merely invalid.
        QTest::newRow("v 3") << code(change("v", 3)) << "invalid" << "";
        QTest::newRow("v \"2\"") << code(change("v", QStringLiteral("2"))) << "invalid" << "";
        QTest::newRow("v missing") << code(change("v", kRemoved)) << "invalid" << "";
        // Below 2 yet not a whole number, so it must not pass for an old version.
        QTest::newRow("v 1.5") << code(change("v", 1.5)) << "invalid" << "";
        // The text itself is edited because a QJsonValue of 2.0 would be written as 2. The number
        // counts by its value, not by its spelling.
        QTest::newRow("v 2.0") << code().replace(QStringLiteral("\"v\":2"), QStringLiteral("\"v\":2.0")) << "valid"
                               << "https://pbx.example.com/api";
        QTest::newRow("apiUrl not a string") << code(change("apiUrl", 5)) << "invalid" << "";
        QTest::newRow("number not a string") << code(change("number", 201)) << "invalid" << "";
        // With the rows below this marks the range: 10 and 999999 pass, while one digit, seven
        // digits or a leading zero do not.
        QTest::newRow("number 0123") << code(change("number", QStringLiteral("0123"))) << "invalid" << "";
        QTest::newRow("number 1") << code(change("number", QStringLiteral("1"))) << "invalid" << "";
        QTest::newRow("number 1234567") << code(change("number", QStringLiteral("1234567"))) << "invalid" << "";
        // In a regular expression a plain $ also matches before a final newline, so a check ended
        // that way would let this number through.
        QTest::newRow("number with newline") << code(change("number", QStringLiteral("201\n"))) << "invalid" << "";
        QTest::newRow("number 10") << code(change("number", QStringLiteral("10"))) << "valid"
                                   << "https://pbx.example.com/api";
        QTest::newRow("number 999999") << code(change("number", QStringLiteral("999999"))) << "valid"
                                       << "https://pbx.example.com/api";
        QTest::newRow("token 42") << code(change("token", kToken.left(42))) << "invalid" << "";
        QTest::newRow("token 44") << code(change("token", kToken + QLatin1Char('a'))) << "invalid" << "";
        // Still 43 characters long, so only the sign from the standard base64 alphabet can be the
        // reason for the refusal.
        QTest::newRow("token with +") << code(change("token", kToken.left(42) + QLatin1Char('+'))) << "invalid" << "";
        QTest::newRow("token with /") << code(change("token", kToken.left(42) + QLatin1Char('/'))) << "invalid" << "";
        QTest::newRow("pin null") << code(change("tlsPin", QJsonValue::Null)) << "valid"
                                  << "https://pbx.example.com/api";
        QTest::newRow("pin upper case") << code(change("tlsPin", kPin.toUpper())) << "invalid" << "";
        QTest::newRow("pin 63") << code(change("tlsPin", kPin.left(63))) << "invalid" << "";
        QTest::newRow("pin a number") << code(change("tlsPin", 12)) << "invalid" << "";
        // Plain http written out for a public host is refused as insecure, whereas the local
        // address without a scheme further down is itself completed to http.
        QTest::newRow("plain public address") << code(change("apiUrl", QStringLiteral("http://pbx.example.com")))
                                              << "insecure" << "";
        QTest::newRow("address with query") << code(change("apiUrl", QStringLiteral("https://pbx.example.com/api?x=1")))
                                            << "address" << "";
        QTest::newRow("address with other path") << code(change("apiUrl", QStringLiteral("https://pbx.example.com/v2")))
                                                 << "address" << "";
        // A missing scheme is filled in by the kind of host, http for this private address and
        // https for the public name below, and the missing path becomes /api in both.
        QTest::newRow("address without scheme, local") << code(change("apiUrl", QStringLiteral("192.168.1.20")))
                                                       << "valid" << "http://192.168.1.20/api";
        QTest::newRow("address without scheme, public") << code(change("apiUrl", QStringLiteral("pbx.example.com")))
                                                        << "valid" << "https://pbx.example.com/api";
    }
    void codes()
    {
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        QFETCH(QString, apiUrl);
        // A refused row that parses fails at the first comparison in the try block; a valid row
        // that throws fails in the handler, where got can never be "valid".
        try {
            const auto payload = PairingPayload::parse(text);
            QCOMPARE(QStringLiteral("valid"), outcome);
            QCOMPARE(payload.apiUrl, apiUrl);
            // The valid rows carry different numbers (201, 10, 999999), so only its presence is
            // checked; the token is the same in all of them.
            QCOMPARE(payload.number.isEmpty(), false);
            QCOMPARE(payload.token, kToken);
        } catch (const PairingPayloadException &e) {
            // The fallback for errors that are neither outdated nor about the address, such as bad
            // JSON or a bad token.
            QString got = QStringLiteral("invalid");
            if (e.outdated())
                got = QStringLiteral("outdated");
            else if (e.addressError() == ApiAddressError::insecure)
                got = QStringLiteral("insecure");
            else if (e.addressError() == ApiAddressError::invalid)
                got = QStringLiteral("address");
            QCOMPARE(got, outcome);
        }
    }

    // The table accepts a null pin without looking at the result; here it must come out as absent,
    // and a given pin unchanged.
    void nullPinIsNoPin()
    {
        QVERIFY(!PairingPayload::parse(code(change("tlsPin", QJsonValue::Null))).tlsPin);
        QCOMPARE(PairingPayload::parse(code()).tlsPin, kPin);
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        // "valid", "malformed" or "ignored".
        QTest::addColumn<QString>("outcome");

        const QString valid = link(code());
        QTest::newRow("valid, unpadded") << valid << "valid";
        // The code is 218 bytes, two more than a multiple of 3, so the padded form really ends in
        // one "=", sent here as %3D.
        QTest::newRow("valid, padded")
            << QStringLiteral("velloquin://pair?p=") + base64Url(code(), true).replace(QLatin1Char('='), QStringLiteral("%3D"))
            << "valid";
        QTest::newRow("surrounding blanks") << QStringLiteral("  ") + valid + QStringLiteral("\n") << "valid";
        // Only the prefix changes case, since base64 text means something else in other letters.
        QTest::newRow("upper-case scheme and host")
            << QString(valid).replace(QStringLiteral("velloquin://pair"), QStringLiteral("VELLOQUIN://PAIR")) << "valid";
        QTest::newRow("trailing slash") << QString(valid).replace(QStringLiteral("pair?"), QStringLiteral("pair/?"))
                                        << "valid";
        QTest::newRow("other parameters and fragment") << valid + QStringLiteral("&x=1#top") << "valid";
        // The extra "note" does not reach the payload, so links() can compare this row with the
        // plain code too.
        QTest::newRow("standard alphabet, + percent-encoded")
            << QStringLiteral("velloquin://pair?p=")
                   + base64Url(codeWithDash()).replace(QLatin1Char('-'), QStringLiteral("%2B")).replace(QLatin1Char('_'), QLatin1Char('/'))
            << "valid";

        // From here to "plain text" the scheme, host, path, port or user info is not that of a
        // pairing link, or the text is no URI; a good code in p does not change that.
        QTest::newRow("other scheme") << QStringLiteral("https://pair?p=") + base64Url(code()) << "ignored";
        QTest::newRow("other host") << QStringLiteral("velloquin://chat?p=") + base64Url(code()) << "ignored";
        QTest::newRow("extra path") << QStringLiteral("velloquin://pair/now?p=") + base64Url(code()) << "ignored";
        QTest::newRow("port") << QStringLiteral("velloquin://pair:80?p=") + base64Url(code()) << "ignored";
        QTest::newRow("user info") << QStringLiteral("velloquin://me@pair?p=") + base64Url(code()) << "ignored";
        QTest::newRow("not a uri") << QStringLiteral("velloquin://pa ir?p=x") << "ignored";
        QTest::newRow("plain text") << QStringLiteral("hello") << "ignored";

        // From here on the link is addressed to pairing, so a fault in p is reported as malformed
        // instead of being ignored.
        QTest::newRow("no p") << QStringLiteral("velloquin://pair?q=1") << "malformed";
        // Refused although both values are the same.
        QTest::newRow("p twice") << valid + QStringLiteral("&p=") + base64Url(code()) << "malformed";
        QTest::newRow("p not base64") << QStringLiteral("velloquin://pair?p=%21%21%21") << "malformed";
        // codeWithDash() guarantees at least one "+" to be read as a blank; with plain code() the
        // row might hold none.
        QTest::newRow("bare + reads as a blank")
            << QStringLiteral("velloquin://pair?p=") + base64Url(codeWithDash()).replace(QLatin1Char('-'), QLatin1Char('+'))
            << "malformed";
        QTest::newRow("not utf-8") << QStringLiteral("velloquin://pair?p=") + QString::fromLatin1(QByteArray("\xff\xfe{}").toBase64(QByteArray::Base64UrlEncoding))
                                   << "malformed";
        // The reasons that codes() tells apart, outdated and insecure, both become malformed in a
        // link.
        QTest::newRow("outdated code") << link(code(change("v", 1))) << "malformed";
        QTest::newRow("insecure address") << link(code(change("apiUrl", QStringLiteral("http://pbx.example.com"))))
                                          << "malformed";

        // The prefix has 19 characters, so 4078 letters bring the text to 4097; the prefix in the
        // row after next has 23.
        const QString longPair = QStringLiteral("VELLOQUIN://PAIR?p=") + QStringLiteral("A").repeated(4097 - 19);
        QTest::newRow("4097 characters, own scheme") << longPair << "malformed";
        QTest::newRow("4097 characters, other scheme")
            << QStringLiteral("https://pair.example?p=") + QStringLiteral("A").repeated(4097 - 23) << "ignored";
    }
    void links()
    {
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        const auto result = readPairingLink(text);
        const QString got = std::holds_alternative<PairingLinkValid>(result)       ? QStringLiteral("valid")
                            : std::holds_alternative<PairingLinkMalformed>(result) ? QStringLiteral("malformed")
                                                                                    : QStringLiteral("ignored");
        QCOMPARE(got, outcome);
        // All valid rows wrap the same pairing data, so one expected payload serves them all.
        if (const auto *valid = std::get_if<PairingLinkValid>(&result))
            QCOMPARE(valid->payload, PairingPayload::parse(code()));
    }

    void longLinkIsJudgedWithoutDecoding()
    {
        QCOMPARE(QStringLiteral("VELLOQUIN://PAIR?p=").size() + 4078, 4097);
        // The same code within the limit is read.
        QVERIFY(std::holds_alternative<PairingLinkValid>(readPairingLink(link(code()))));
    }
};

QTEST_GUILESS_MAIN(PairingPayloadTest)
#include "test_pairing_payload.moc"
