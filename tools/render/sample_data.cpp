/*
 * Fills a scope with a signed-in session whose requests are answered from a script, so pages draw
 * without a network. addSampleData puts the session into in-memory storage and the script into the
 * HTTP transport, and must run on the overrides before the scope is built from them.
 * sendSampleLink needs the finished scope, and sampleExtra supplies the value passed along with a
 * navigation. The link and the extra of the confirm page share one pairing code, so they show the
 * same number and address.
 */
#include "sample_data.h"

#include "calls_sample.h"
#include "chat_sample.h"
#include "contacts_sample.h"
#include "files_sample.h"

#include "core/http_transport.h"
#include "core/pbx_link.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "features/connect/pairing_link_controller.h"
#include "features/session_views/screen_model.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vq::render {

namespace {

// The routes scripted below start with this address's path, /api; change them together.
const QString sampleApi = QStringLiteral("https://pbx.example.com/api");
// A code of the simulator's format: {"kind": "velloquin-pairing", "v": 2, "apiUrl":
// "https://192.168.10.20:8443/api", "number": "201", "token": <43 characters>}.
const QString sampleCode =
    QStringLiteral(R"({"kind":"velloquin-pairing","v":2,"apiUrl":"https://192.168.10.20:8443/api","number":"201",)"
                   R"("token":"q1w2e3r4t5y6u7i8o9p0a1s2d3f4g5h6j7k8l9z0x1c"})");

QString iso(const QDateTime &moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

// Times count back from now, so a drawing never looks stale: secondsAgo 0 means seen at this
// moment, 3600 an hour ago.
QJsonObject device(const char *id, const char *name, const char *platform, bool current, const char *access,
                   qint64 secondsAgo)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonObject d{{"id", id},
                  {"name", name},
                  {"platform", platform},
                  {"appVersion", "1.4.2"},
                  {"lastSeenAt", iso(now.addSecs(-secondsAgo))},
                  {"current", current},
                  {"contentAccess", access}};
    // Only a limited device carries these three fields; for "full" the keys are absent, not null.
    // Content starts ten minutes before the device was last seen: with secondsAgo 600, contentFrom
    // lies 1200 seconds back.
    if (QLatin1String(access) == QLatin1String("limited")) {
        d.insert("contentFrom", iso(now.addSecs(-secondsAgo - 600)));
        d.insert("contentConfirmation", "phone_or_portal");
        d.insert("confirmingPhones", QJsonArray{"Pixel 8"});
    }
    return d;
}

// The device here is d-1, built with the same arguments as the first entry of the device list, so
// the session and the list agree on this computer.
QJsonObject identity(const char *access)
{
    return QJsonObject{
        {"subscriber", QJsonObject{{"id", "sub-201"}, {"label", "Anna Nowak"}, {"primaryNumber", "201"}}},
        {"person", QJsonObject{{"id", "p-201"}, {"displayName", "Anna Nowak"}, {"availability", "available"}}},
        {"device", device("d-1", "Office PC", "windows", true, access, 0)}};
}

} // namespace

// The returned counts are shared with the transport, which lets the caller go on reading them
// after the scope has been destroyed.
std::shared_ptr<const testing::WatchedTransport::Counts> addSampleData(Scope::Overrides &overrides, bool limited)
{
    // Affects this computer alone; the other devices in the list keep their fixed access.
    const char *access = limited ? "limited" : "full";
    auto storage = std::make_shared<testing::FakeSecureStorage>();
    storage->values.insert(SecureSessionStore::apiUrlKey, sampleApi);
    storage->values.insert(SecureSessionStore::accessTokenKey, QStringLiteral("sample-token"));
    overrides.addValue(secureKeyValueStorageProvider, std::static_pointer_cast<SecureKeyValueStorage>(storage));

    auto pbx = std::make_shared<testing::CannedTransport>();
    pbx->on("GET", QStringLiteral("/api/v1/runtime"),
            testing::CannedAnswer::json(200, QJsonObject{{"webRtcUrl", "wss://pbx.example.com/ws"}}));
    pbx->on("GET", QStringLiteral("/api/v1/mobile/session"), testing::CannedAnswer::json(200, identity(access)));
    // The answer is the unchanged identity, so availability reads "available" whatever value was
    // sent.
    pbx->on("PATCH", QStringLiteral("/api/v1/mobile/availability"), testing::CannedAnswer::json(200, identity(access)));
    pbx->on("GET", QStringLiteral("/api/v1/mobile/devices"),
            testing::CannedAnswer::json(200,
                                        QJsonDocument(QJsonArray{
                                            device("d-1", "Office PC", "windows", true, access, 0),
                                            device("d-2", "Pixel 8", "android", false, "full", 3600),
                                            device("d-3", "Home laptop", "macos", false, "limited", 600),
                                            device("d-4", "Galaxy A54", "android", false, "full", 3 * 86400),
                                        })));
    // These add their answers to the same scripted transport; the address book goes into the
    // overrides instead.
    addContactsSample(*pbx);
    addSampleAddressBook(overrides);
    addChatSample(*pbx);
    addFilesSample(*pbx);
    addCallsSample(*pbx);
    auto counts = std::make_shared<testing::WatchedTransport::Counts>();
    // The wrapper counts the requests passing to the script: renderPage compares sent and finished
    // to see when a page is quiet, and released with sent before it returns.
    overrides.addValue(
        httpClientAdapterProvider,
        std::make_shared<std::shared_ptr<HttpTransport>>(std::make_shared<testing::WatchedTransport>(pbx, counts)));
    // The sample's PBX has a public name: no gateway is asked about it.
    overrides.addValue(pbxGatewayAuthorityFetcherProvider,
                       std::make_shared<std::shared_ptr<PbxGatewayAuthorityFetcher>>());
    return counts;
}

void sendSampleLink(Scope &scope, const QString &kind)
{
    // Any kind but "rejected" yields the valid link. The URL-safe alphabet without padding keeps
    // "+", "/" and "=" out of the query value.
    const QString link = kind == QLatin1String("rejected") ? QStringLiteral("velloquin://pair?p=broken")
                                                           : QStringLiteral("velloquin://pair?p=")
            + QString::fromLatin1(sampleCode.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                               | QByteArray::OmitTrailingEquals));
    // The controller listens from its creation on.
    scope.read(pairingLinkProvider);
    Q_EMIT scope.read(pairingLinkSourceProvider).links(link);
}

QVariant sampleExtra(const QString &location)
{
    // Locations match by prefix, so one with a query after the path still gets its extra.
    if (location.startsWith(QLatin1String("/connect/confirm")))
        return QVariant::fromValue(PairingPayload::parse(sampleCode));
    if (location.startsWith(QLatin1String("/login"))) {
        PbxTrust trust{QStringLiteral("3f9a1c27e4b86d05a2c9f71e38b4d60c5e2a7f19b83c46d0e7a15f2c9b6d48e1"),
                       QStringLiteral("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n"), true, std::nullopt};
        // Same address as in sampleCode, so the login page and the confirm page speak of one PBX.
        return QVariant::fromValue(PbxLink{QStringLiteral("https://192.168.10.20:8443/api"), trust});
    }
    return {};
}

} // namespace vq::render
