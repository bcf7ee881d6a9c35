// Reading the phone session and merge answers, the ad-hoc conference code, and both calls against the
// PBX simulator.

#include "core/testing/wait_for.h"
#include "features/phone/phone_api.h"
#include "pbx_sim_fixture.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vq;

namespace {
// JSON written with single quotes, for readable tables.
QJsonValue json(const char *text)
{
    // Each single quote is replaced, so table texts can't hold an apostrophe inside a value. Text
    // that doesn't parse gives a null document, which comes out below as an empty array rather
    // than as an error.
    const auto doc = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'));
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

// Builds a readable session and adds the ICE list when one is given. A null pointer leaves the
// iceServers key out, while the text "null" writes a JSON null. The result points into a static
// buffer that the next call overwrites, so callers parse or copy it first.
const char *sessionWith(const char *ice)
{
    static QByteArray buffer;
    buffer = QByteArray("{'url':'wss://pbx.example:7443/','addressOfRecord':'201','username':'u201',"
                        "'password':'p','expiresAt':'2026-01-05T09:10:00Z'")
        + (ice ? QByteArray(",'iceServers':") + ice : QByteArray()) + "}";
    return buffer.constData();
}
} // namespace

// The table tests parse JSON texts directly and need no server. The last test sends the same two
// requests through a real ApiClient to the simulator, which also shows how a parsing error reaches
// the caller.
class TestPhoneApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void credentialsAreRead()
    {
        const auto c = PhoneCredentials::fromJson(json(sessionWith(nullptr)));
        QCOMPARE(c.url, QStringLiteral("wss://pbx.example:7443/"));
        QCOMPARE(c.addressOfRecord, QStringLiteral("201"));
        QCOMPARE(c.username, QStringLiteral("u201"));
        QCOMPARE(c.password, QStringLiteral("p"));
        // The Z in the text has to be read as UTC. Read as local time, the value would differ on a
        // machine with another offset.
        QCOMPARE(c.expiresAt, QDateTime(QDate(2026, 1, 5), QTime(9, 10), Qt::UTC));
        QVERIFY(c.iceServers.isEmpty());
    }

    void iceServers_data()
    {
        QTest::addColumn<QByteArray>("ice");
        QTest::addColumn<QStringList>("urls"); // "url|username|credential" per entry
        // One server with two addresses is flattened into one entry per address, and both entries
        // repeat its username and credential.
        QTest::newRow("two urls give two entries")
            << QByteArray("[{'urls':['turn:a','turns:b'],'username':'u','credential':'c'}]")
            << QStringList{"turn:a|u|c", "turns:b|u|c"};
        // A missing credential drops the server, but an empty one is kept: the second element
        // gives "stun:s||".
        QTest::newRow("without credential dropped")
            << QByteArray("[{'urls':['turn:a'],'username':'u'},{'urls':['stun:s'],'username':'','credential':''}]")
            << QStringList{"stun:s||"};
        QTest::newRow("urls as a text dropped")
            << QByteArray("[{'urls':'turn:a','username':'u','credential':'c'}]") << QStringList{};
        QTest::newRow("credential not a text dropped")
            << QByteArray("[{'urls':['turn:a'],'username':'u','credential':5}]") << QStringList{};
        // Only the unusable items are lost. The 1 and the null go, "turn:a" stays, and the text
        // and the empty array beside the object are passed over.
        QTest::newRow("non-text urls skipped, element not an object skipped")
            << QByteArray("[{'urls':[1,'turn:a',null],'username':'u','credential':'c'},'x',[]]")
            << QStringList{"turn:a|u|c"};
        QTest::newRow("empty list") << QByteArray("[]") << QStringList{};
        // Null counts as no servers. An object in the same place makes the whole session
        // unreadable, as the table of unreadable sessions shows.
        QTest::newRow("null") << QByteArray("null") << QStringList{};
    }
    void iceServers()
    {
        QFETCH(QByteArray, ice);
        QFETCH(QStringList, urls);
        const auto c = PhoneCredentials::fromJson(json(sessionWith(ice.constData())));
        QStringList got;
        for (const auto &s : c.iceServers)
            got << s.urls + u'|' + s.username + u'|' + s.credential;
        QCOMPARE(got, urls);
    }

    void unreadableSessions_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not an object") << QByteArray("[]");
        // This row and the next two spoil one field each and leave the others readable, so a row
        // that stops throwing points at its field.
        QTest::newRow("url missing") << QByteArray("{'addressOfRecord':'201','username':'u','password':'p','expiresAt':'2026-01-05T09:10:00Z'}");
        QTest::newRow("password a number") << QByteArray("{'url':'wss://x/','addressOfRecord':'201','username':'u','password':5,'expiresAt':'2026-01-05T09:10:00Z'}");
        QTest::newRow("expiresAt not a date") << QByteArray("{'url':'wss://x/','addressOfRecord':'201','username':'u','password':'p','expiresAt':'soon'}");
        // QByteArray copies the text, so the row keeps it when the shared buffer is written again.
        QTest::newRow("iceServers an object") << QByteArray(sessionWith("{}"));
    }
    void unreadableSessions()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, PhoneCredentials::fromJson(json(body.constData())));
    }

    void mergeAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("code");
        // The code is text, not a number, so its leading zero survives.
        QTest::newRow("six digits") << QByteArray("{'adHocCode':'012345'}") << true << "012345";
        // A missing code and a null one are both valid answers. A code that is present but isn't
        // six digits in a text makes the answer unreadable.
        QTest::newRow("empty object: no code") << QByteArray("{}") << true << QString();
        QTest::newRow("null: no code") << QByteArray("{'adHocCode':null}") << true << QString();
        QTest::newRow("five digits") << QByteArray("{'adHocCode':'12345'}") << false << QString();
        QTest::newRow("a number") << QByteArray("{'adHocCode':123456}") << false << QString();
        QTest::newRow("letters") << QByteArray("{'adHocCode':'12345a'}") << false << QString();
        QTest::newRow("not an object") << QByteArray("[1]") << false << QString();
    }
    void mergeAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        QFETCH(QString, code);
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(JsonFormatError, CallMergeResult::fromJson(json(body.constData())));
            return;
        }
        const auto result = CallMergeResult::fromJson(json(body.constData()));
        QCOMPARE(result.adHocCode.value_or(QString()), code);
        // Needed besides the comparison above, where value_or would make a present but empty code
        // look the same as no code.
        QCOMPARE(result.adHocCode.has_value(), !code.isEmpty());
    }

    void conferenceCodesAreSixDigitsWithLeadingZeros()
    {
        // A generator seeded so that the first draw is 0 shows that leading zeros stay.
        bool sawLeadingZero = false;
        // Tries the seeds from 1 upwards and stops at the first code that begins with 0. The codes
        // drawn on the way are checked for length and digits too. Fixed seeds make each run draw
        // the same codes.
        for (quint32 seed = 1; seed < 200 && !sawLeadingZero; ++seed) {
            QRandomGenerator random(seed);
            const auto code = newAdHocConferenceCode(random);
            QCOMPARE(code.size(), 6);
            for (const QChar ch : code)
                QVERIFY(ch.isDigit());
            sawLeadingZero = code.startsWith(u'0');
        }
        QVERIFY(sawLeadingZero);
        QCOMPARE(newAdHocConferenceCode(*QRandomGenerator::system()).size(), 6);
    }

    void bothCallsAgainstThePbx()
    {
        test::PbxSimFixture sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        const auto token = sim.issueSession(sim.number());
        ApiClientOptions options;
        options.baseUrl = sim.apiUrl();
        options.transport = HttpTransport(sim.pinnedSslConfiguration());
        // The token is captured by value, but a capture lives in the lambda object and not in the
        // coroutine's frame. The stored function therefore has to outlive a token request that is
        // still running.
        options.token = [token]() -> vq::Task<std::optional<QString>> { co_return token; };
        ApiClient client(options);

        // The temporary API object lives until the end of the full expression, and so for as long
        // as waitFor is waiting on its coroutine.
        const auto credentials = testing::waitFor(PhoneSessionApi(client).create());
        QCOMPARE(credentials.username, sim.sipUsername());
        QCOMPARE(credentials.password, sim.sipPassword());
        QVERIFY(credentials.expiresAt > QDateTime::currentDateTimeUtc());
        const auto posted = sim.requests(QStringLiteral("/api/v1/mobile/phone-session"), QStringLiteral("POST"));
        // Checked before create is called again further down, which would add a second request.
        QCOMPARE(posted.size(), 1);

        const auto merged = testing::waitFor(CallMergeApi(client).merge(QStringLiteral("held@x"), QStringLiteral("added@x")));
        QVERIFY(merged.adHocCode.has_value());
        QCOMPARE(merged.adHocCode->size(), 6);

        // An unreadable answer is an API error carrying the answer's status.
        QVERIFY(sim.failWithBody(QStringLiteral("POST"), QStringLiteral("/api/v1/mobile/phone-session"), 200,
                                 QStringLiteral("{\"url\":1}")));
        try {
            // The status is 200 and the body is valid JSON, but its url is a number. The request
            // itself succeeds, so the exception can only come from reading the answer.
            testing::waitFor(PhoneSessionApi(client).create());
            QFAIL("expected an API error");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), ApiException::responseInvalid);
            QCOMPARE(e.statusCode(), 200);
        }
    }
};

// A guiless main still provides an event loop, which the waiting calls need. The moc include below
// belongs to the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestPhoneApi)
#include "test_phone_api.moc"
