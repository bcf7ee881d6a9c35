// Reading and writing the identity records and the answers of the auth API.

#include "core/api_exception.h"
#include "features/auth/auth_api.h"
#include "features/auth/auth_models.h"
#include "features/auth/device_identity.h"
#include "features/auth/pbx_address.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vq;

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a literal shows up
// only as missing fields in the test that uses it.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// A complete valid record that the cases vary field by field. Its time has a +02:00 offset, which
// makes the conversion to UTC visible.
QJsonObject deviceJson()
{
    return json(R"({"id": "d1", "name": "Office laptop", "platform": "windows", "appVersion": "1.2.3", "lastSeenAt": "2026-03-01T10:15:00+02:00", "current": true})");
}

// Adds or replaces top-level keys on a copy, so the caller's object stays as it was. It cannot
// take a key away.
QJsonObject with(QJsonObject base, const QJsonObject &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace

// The cases share no state. A slot ending in _data fills the table for the slot of the same name,
// which QTest then runs once for each row.
class AuthModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void limitedDeviceReadsItsContentTrust()
    {
        // Of the three phones only one survives: "  201 " is trimmed to "201", while the empty
        // string and the number 7 are dropped without failing the record.
        const auto device = PairedDevice::fromJson(with(deviceJson(), json(R"({ "contentAccess": "limited", "contentConfirmation": "phone_or_portal", "contentFrom": "2026-02-27T08:00:00Z", "confirmingPhones": ["  201 ", "", 7], "pairedBy": "administrator"})")));
        QCOMPARE(device.contentAccess, ContentAccess::limited);
        QCOMPARE(device.contentConfirmation, ContentConfirmation::phoneOrPortal);
        QCOMPARE(device.confirmingPhones, QStringList{QStringLiteral("201")});
        QCOMPARE(device.contentFrom, QDateTime(QDate(2026, 2, 27), QTime(8, 0), Qt::UTC));
        QCOMPARE(device.pairedBy, PairingOrigin::administrator);
    }

    void fullDeviceIgnoresTheLimitFields()
    {
        // The limit fields are well formed here, so it is the full access alone that empties them.
        // The unknown origin "robot" gives no value instead of an error.
        const auto device = PairedDevice::fromJson(with(deviceJson(), json(R"({ "contentAccess": "full", "contentConfirmation": "phone", "contentFrom": "2026-02-27T08:00:00Z", "confirmingPhones": ["201"], "pairedBy": "robot"})")));
        QCOMPARE(device.contentAccess, ContentAccess::full);
        QVERIFY(!device.contentFrom);
        QVERIFY(!device.contentConfirmation);
        QVERIFY(device.confirmingPhones.isEmpty());
        QVERIFY(!device.pairedBy);
    }

    void deviceFallbacks_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("hasFrom");
        QTest::addColumn<bool>("hasConfirmation");
        // A missing or unknown access counts as not limited, and the record still decodes.
        QTest::newRow("access missing") << QJsonObject{} << false << false << false;
        QTest::newRow("access unknown") << json(R"({"contentAccess": "partial"})") << false << false << false;
        // Unreadable limit fields are left empty one by one and do not lift the limit itself.
        QTest::newRow("limited, unparsable from, unknown confirmation")
            << json(R"({"contentAccess": "limited", "contentFrom": "yesterday", "contentConfirmation": "fax"})")
            << true << false << false;
        // "none" is a known confirmation, so the optional is filled, unlike with "fax" above.
        QTest::newRow("limited, from not a string")
            << json(R"({"contentAccess": "limited", "contentFrom": 5, "contentConfirmation": "none"})") << true
            << false << true;
    }
    void deviceFallbacks()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(bool, limited);
        QFETCH(bool, hasFrom);
        QFETCH(bool, hasConfirmation);
        const auto device = PairedDevice::fromJson(with(deviceJson(), changes));
        QCOMPARE(device.contentAccess == ContentAccess::limited, limited);
        QCOMPARE(device.contentFrom.has_value(), hasFrom);
        QCOMPARE(device.contentConfirmation.has_value(), hasConfirmation);
    }

    // Unlike the content fields, these are strict: one bad or missing value refuses the whole
    // record.
    void badRecordsFailTheDecode_data()
    {
        QTest::addColumn<QJsonObject>("device");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown platform")
            << with(deviceJson(), json(R"({"platform": "linux"})")) << QStringLiteral("Unknown platform: linux");
        // An empty message means that only the exception type is checked for this row.
        QTest::newRow("bad last seen") << with(deviceJson(), json(R"({"lastSeenAt": "soon"})")) << QString();
        QTest::newRow("current not a bool") << with(deviceJson(), json(R"({"current": "yes"})")) << QString();
        // The key is removed by hand, since with() can only add or replace.
        QJsonObject noName = deviceJson();
        noName.remove(QStringLiteral("name"));
        QTest::newRow("name missing") << noName << QString();
    }
    void badRecordsFailTheDecode()
    {
        QFETCH(QJsonObject, device);
        QFETCH(QString, message);
        try {
            PairedDevice::fromJson(device);
            // Reached only when the decode did not throw.
            QFAIL("decoded");
        } catch (const JsonFormatError &e) {
            if (!message.isEmpty())
                QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }

    void unknownAvailabilityFailsWithItsName()
    {
        try {
            NumberOwner::fromJson(json(R"({"id": "p1", "displayName": "Anna", "availability": "lunch"})"));
            QFAIL("decoded");
        } catch (const JsonFormatError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unknown availability: lunch"));
        }
        // The word in the JSON and the name of the enum value differ: "break" is read as onBreak.
        QCOMPARE(NumberOwner::fromJson(json(R"({"id": "p1", "displayName": "Anna", "availability": "break"})"))
                     .availability,
                 EmployeeAvailability::onBreak);
    }

    void identityRoundTripsInUtc()
    {
        QJsonObject source{{QStringLiteral("subscriber"),
                            json(R"({"id": "s1", "label": "Anna Nowak", "primaryNumber": "201"})")},
                           {QStringLiteral("person"),
                            json(R"({"id": "p1", "displayName": "Anna Nowak", "availability": "offline"})")},
                           {QStringLiteral("device"),
                            with(deviceJson(), json(R"({"contentAccess": "limited", "contentFrom": "2026-02-27T09:30:00+01:00", "confirmingPhones": ["Pixel"], "pairedBy": "employee"})"))}};
        const auto identity = MobileIdentity::fromJson(source);
        const auto written = identity.toJson();
        // Compares decoded values and not JSON text, because the written form has its times moved
        // to UTC.
        QCOMPARE(MobileIdentity::fromJson(written), identity);
        const auto device = written.value(QStringLiteral("device")).toObject();
        // 10:15 at +02:00 is written as 08:15 UTC, and 09:30 at +01:00 below as 08:30, both with
        // milliseconds and a Z.
        QCOMPARE(device.value(QStringLiteral("lastSeenAt")).toString(), QStringLiteral("2026-03-01T08:15:00.000Z"));
        QCOMPARE(device.value(QStringLiteral("contentFrom")).toString(), QStringLiteral("2026-02-27T08:30:00.000Z"));
        // An empty optional leaves its key out instead of writing null.
        QVERIFY(!device.contains(QStringLiteral("contentConfirmation")));

        // Null is accepted for person and device, and both keys are then missing from the written
        // object.
        const auto bare = MobileIdentity::fromJson(json(
            R"({"subscriber": {"id": "s1", "label": "A", "primaryNumber": "201"}, "person": null, "device": null})"));
        QVERIFY(!bare.person && !bare.device);
        QCOMPARE(bare.toJson().keys(), QStringList{QStringLiteral("subscriber")});
    }

    void signInAnswerMustNameTheDevice()
    {
        // Without a device this would still pass as an identity, but the answer to a sign-in is
        // refused.
        const auto identity = json(R"({"accessToken": "t", "subscriber": {"id": "s1", "label": "A", "primaryNumber": "201"}})");
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, decodeDeviceSession(identity));
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, decodeDeviceSession(QJsonArray()));
        // Only the device is added to the refused answer, which shows that its absence was the
        // cause.
        auto complete = identity;
        complete.insert(QStringLiteral("device"), deviceJson());
        const auto session = decodeDeviceSession(complete);
        QCOMPARE(session.accessToken, QStringLiteral("t"));
        QCOMPARE(session.identity.device->name, QStringLiteral("Office laptop"));
    }

    void devicesAnswerIsAnArrayOfObjects()
    {
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, decodePairedDevices(QJsonObject()));
        // One element that is not an object fails the whole list; it is not skipped as a bad
        // confirming phone is.
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, decodePairedDevices(QJsonArray{deviceJson(), 5}));
        // The same record twice gives two entries, so duplicates are kept.
        QCOMPARE(decodePairedDevices(QJsonArray{deviceJson(), deviceJson()}).size(), 2);
    }

    void phoneNamesAreCleaned_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("name");
        QTest::newRow("model") << QStringLiteral(" Pixel 8 ") << QStringLiteral("Google") << QStringLiteral("Pixel 8");
        QTest::newRow("blank model gives brand") << QStringLiteral("  ") << QStringLiteral("Google") << QStringLiteral("Google");
        // Both the control character and the zero-width space are taken out from inside the name,
        // not only at its ends.
        QTest::newRow("controls removed") << QStringLiteral("Pix\u0007el\u200B") << QString() << QStringLiteral("Pixel");
        // With nothing usable in the model or the brand, a fixed name is used, so the device name
        // is not empty.
        QTest::newRow("nothing left") << QStringLiteral("\u0001") << QString() << QStringLiteral("Telefon");
        // The input has 79 letters, a blank and 20 more letters. The cut at 80 leaves the blank at
        // the end, so trimming has to come after the cut as well.
        QTest::newRow("cut at 80, trailing blank removed")
            << QString(QStringLiteral("a").repeated(79) + QStringLiteral(" ") + QStringLiteral("b").repeated(20))
            << QString() << QStringLiteral("a").repeated(79);
        // The emoji takes two UTF-16 units, the 80th and 81st. A plain cut at 80 would leave half
        // a pair, so the first half goes too and 79 letters remain.
        QTest::newRow("cut through a surrogate pair")
            << QString(QStringLiteral("a").repeated(79) + QStringLiteral("\U0001F600")) << QString()
            << QStringLiteral("a").repeated(79);
    }
    void phoneNamesAreCleaned()
    {
        QFETCH(QString, model);
        QFETCH(QString, brand);
        QFETCH(QString, name);
        const auto identity = phoneDeviceIdentity(model, brand, QStringLiteral("1.0"));
        QCOMPARE(identity.deviceName, name);
        QCOMPARE(identity.toJson().value(QStringLiteral("platform")).toString(), QStringLiteral("android"));
    }

    void samePbxAddress_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << "https://pbx.example.com/api" << "https://pbx.example.com/api" << true;
        // Outer blanks, letter case in scheme and host, the default https port 443 and a trailing
        // slash make no difference.
        QTest::newRow("case and default port") << " HTTPS://PBX.example.com:443/api/ " << "https://pbx.EXAMPLE.com/api" << true;
        // The address without a port stands for 443, which is not 8443.
        QTest::newRow("other port") << "https://pbx.example.com:8443/api" << "https://pbx.example.com/api" << false;
        QTest::newRow("other scheme") << "http://10.0.0.5/api" << "https://10.0.0.5/api" << false;
        QTest::newRow("other host") << "https://a.example.com/api" << "https://b.example.com/api" << false;
        // Even two identical texts are not the same address when they lack a scheme and authority,
        // so equal strings alone are not enough.
        QTest::newRow("no authority") << "pbx.example.com/api" << "pbx.example.com/api" << false;
    }
    void samePbxAddress()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(isSamePbxAddress(a, b), same);
    }
};

// Runs the cases with a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AuthModelsTest)
#include "test_auth_models.moc"
