/*
 * Translates the sign-in records between C++ values and the PBX's JSON. One table per enum serves
 * both directions, so a name that is written can also be read back. Reading nests: DeviceSession
 * hands its object to MobileIdentity, which hands the inner objects to NumberOwner and
 * PairedDevice, and a JsonFormatError from an inner record discards the whole answer. Unknown
 * names are fatal for availability and platform, while the other enums fall back to a default or
 * to none.
 */
#include "auth_models.h"

#include "core/api_exception.h"
#include "core/json_fields.h"

#include <QJsonArray>

#include <array>
#include <utility>

namespace vq {

namespace {

// N must equal the number of rows. A larger N would add a row with a null name, which valueIn
// would match for empty text, and empty text is what a missing optional key yields.
template <typename E, size_t N>
using WireTable = std::array<std::pair<E, const char *>, N>;

constexpr WireTable<EmployeeAvailability, 3> kAvailability{{
    {EmployeeAvailability::available, "available"},
    {EmployeeAvailability::onBreak, "break"},
    {EmployeeAvailability::offline, "offline"},
}};
constexpr WireTable<DevicePlatform, 4> kPlatform{{
    {DevicePlatform::ios, "ios"},
    {DevicePlatform::android, "android"},
    {DevicePlatform::macos, "macos"},
    {DevicePlatform::windows, "windows"},
}};
constexpr WireTable<ContentAccess, 2> kAccess{{
    {ContentAccess::full, "full"},
    {ContentAccess::limited, "limited"},
}};
constexpr WireTable<ContentConfirmation, 4> kConfirmation{{
    {ContentConfirmation::phoneOrPortal, "phone_or_portal"},
    {ContentConfirmation::phone, "phone"},
    {ContentConfirmation::portal, "portal"},
    {ContentConfirmation::none, "none"},
}};
constexpr WireTable<PairingOrigin, 3> kOrigin{{
    {PairingOrigin::administrator, "administrator"},
    {PairingOrigin::employee, "employee"},
    {PairingOrigin::password, "password"},
}};

// An enumerator without a row gives a null string, which toJson would write as an empty name that
// no reader here recognises. A new enumerator therefore needs its row in the same change.
template <typename E, size_t N>
QString nameIn(const WireTable<E, N> &table, E value)
{
    for (const auto &[v, name] : table) {
        if (v == value)
            return QString::fromLatin1(name);
    }
    return {};
}

// Matching is case-sensitive: "break" gives onBreak, "Break" gives none. Empty text matches no
// row, so callers may pass the toString() of a missing or non-string value and get none.
template <typename E, size_t N>
std::optional<E> valueIn(const WireTable<E, N> &table, const QString &text)
{
    for (const auto &[v, name] : table) {
        if (text == QLatin1String(name))
            return v;
    }
    return std::nullopt;
}

// Accepts ISO text with or without milliseconds. Text without an offset is taken as local time.
// None stands for unparsable text, leaving each caller to decide whether that is an error.
std::optional<QDateTime> parseMoment(const QString &text)
{
    auto moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

// Converts to UTC first because Qt writes a local time without its offset, and such text would
// mean another moment when read in another time zone. A time of 10:00:00+02:00 is written as
// 08:00:00.000Z.
QString momentToJson(const QDateTime &moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

} // namespace

QString wireName(EmployeeAvailability value) { return nameIn(kAvailability, value); }
QString wireName(DevicePlatform value) { return nameIn(kPlatform, value); }
QString wireName(ContentAccess value) { return nameIn(kAccess, value); }
QString wireName(ContentConfirmation value) { return nameIn(kConfirmation, value); }
QString wireName(PairingOrigin value) { return nameIn(kOrigin, value); }

std::optional<EmployeeAvailability> employeeAvailabilityFromWire(const QString &text)
{
    return valueIn(kAvailability, text);
}
std::optional<DevicePlatform> devicePlatformFromWire(const QString &text) { return valueIn(kPlatform, text); }
std::optional<ContentAccess> contentAccessFromWire(const QString &text) { return valueIn(kAccess, text); }
std::optional<ContentConfirmation> contentConfirmationFromWire(const QString &text)
{
    return valueIn(kConfirmation, text);
}
std::optional<PairingOrigin> pairingOriginFromWire(const QString &text) { return valueIn(kOrigin, text); }

NumberOwner NumberOwner::fromJson(const QJsonObject &json)
{
    NumberOwner owner;
    owner.id = requireString(json, "id");
    owner.displayName = requireString(json, "displayName");
    const auto availability = requireString(json, "availability");
    const auto parsed = employeeAvailabilityFromWire(availability);
    // There is no neutral availability to fall back to, so an unknown name rejects the owner and
    // with it the identity being read.
    if (!parsed)
        throw JsonFormatError(QStringLiteral("Unknown availability: ") + availability);
    owner.availability = *parsed;
    return owner;
}

QJsonObject NumberOwner::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("displayName"), displayName},
                       {QStringLiteral("availability"), wireName(availability)}};
}

PairedDevice PairedDevice::fromJson(const QJsonObject &json)
{
    PairedDevice device;
    device.id = requireString(json, "id");
    device.name = requireString(json, "name");
    const auto platform = requireString(json, "platform");
    const auto parsedPlatform = devicePlatformFromWire(platform);
    if (!parsedPlatform)
        throw JsonFormatError(QStringLiteral("Unknown platform: ") + platform);
    device.platform = *parsedPlatform;
    device.appVersion = requireString(json, "appVersion");
    // Unlike contentFrom below, this moment is mandatory: unparsable text throws instead of
    // leaving the field empty.
    const auto lastSeen = parseMoment(requireString(json, "lastSeenAt"));
    if (!lastSeen)
        throw JsonFormatError(QStringLiteral("Invalid date at \"lastSeenAt\"."));
    device.lastSeenAt = *lastSeen;
    device.current = requireBool(json, "current");

    // toString() turns a missing or non-string value into empty text, which has no row, so a
    // record without this key reads as full access.
    device.contentAccess =
        contentAccessFromWire(json.value(QLatin1String("contentAccess")).toString()).value_or(ContentAccess::full);
    // The limit's details are read only here. With full access they keep their empty defaults even
    // if the JSON carries them.
    if (device.contentAccess == ContentAccess::limited) {
        const auto from = json.value(QLatin1String("contentFrom"));
        // Text that does not parse leaves contentFrom empty, and the device stays limited with an
        // unknown start.
        if (from.isString())
            device.contentFrom = parseMoment(from.toString());
        device.contentConfirmation =
            contentConfirmationFromWire(json.value(QLatin1String("contentConfirmation")).toString());
        const auto phones = json.value(QLatin1String("confirmingPhones"));
        if (phones.isArray()) {
            for (const auto &item : phones.toArray()) {
                // Unusable entries are skipped without failing the record: [" Desk ", "", 7]
                // leaves just "Desk".
                if (!item.isString())
                    continue;
                const auto name = item.toString().trimmed();
                if (!name.isEmpty())
                    device.confirmingPhones << name;
            }
        }
    }
    // Read for full and limited devices alike; a missing or unknown origin becomes none.
    device.pairedBy = pairingOriginFromWire(json.value(QLatin1String("pairedBy")).toString());
    return device;
}

// Empty optionals and an empty phone list leave their keys out, which fromJson reads back as the
// same empty values. The limit's details are written whatever contentAccess says, but fromJson
// drops them again when access is full.
QJsonObject PairedDevice::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("platform"), wireName(platform)},
                     {QStringLiteral("appVersion"), appVersion},
                     {QStringLiteral("lastSeenAt"), momentToJson(lastSeenAt)},
                     {QStringLiteral("current"), current},
                     {QStringLiteral("contentAccess"), wireName(contentAccess)}};
    if (contentFrom)
        json.insert(QStringLiteral("contentFrom"), momentToJson(*contentFrom));
    if (contentConfirmation)
        json.insert(QStringLiteral("contentConfirmation"), wireName(*contentConfirmation));
    if (!confirmingPhones.isEmpty())
        json.insert(QStringLiteral("confirmingPhones"), QJsonArray::fromStringList(confirmingPhones));
    if (pairedBy)
        json.insert(QStringLiteral("pairedBy"), wireName(*pairedBy));
    return json;
}

// The subscriber's fields sit in a nested object in the JSON but directly in this struct. Only
// that object is mandatory; person and device are its siblings and may be absent, yet one that is
// present must be complete or the whole identity is refused.
MobileIdentity MobileIdentity::fromJson(const QJsonObject &json)
{
    const auto subscriber = optionalObject(json, "subscriber");
    if (!subscriber)
        throw JsonFormatError(QStringLiteral("Expected an object at \"subscriber\"."));
    MobileIdentity identity;
    identity.id = requireString(*subscriber, "id");
    identity.label = requireString(*subscriber, "label");
    identity.primaryNumber = requireString(*subscriber, "primaryNumber");
    if (const auto person = optionalObject(json, "person"))
        identity.person = NumberOwner::fromJson(*person);
    if (const auto device = optionalObject(json, "device"))
        identity.device = PairedDevice::fromJson(*device);
    return identity;
}

// Rebuilds the nesting that fromJson expects, so the result can be stored and read back as an
// identity.
QJsonObject MobileIdentity::toJson() const
{
    QJsonObject json{{QStringLiteral("subscriber"),
                      QJsonObject{{QStringLiteral("id"), id},
                                  {QStringLiteral("label"), label},
                                  {QStringLiteral("primaryNumber"), primaryNumber}}}};
    if (person)
        json.insert(QStringLiteral("person"), person->toJson());
    if (device)
        json.insert(QStringLiteral("device"), device->toJson());
    return json;
}

// The token lies beside subscriber, person and device, so the same object is passed on whole. The
// device is checked here first because MobileIdentity accepts its absence.
DeviceSession DeviceSession::fromJson(const QJsonObject &json)
{
    DeviceSession session;
    session.accessToken = requireString(json, "accessToken");
    if (!json.value(QLatin1String("device")).isObject())
        throw JsonFormatError(QStringLiteral("Expected an object at \"device\"."));
    session.identity = MobileIdentity::fromJson(json);
    return session;
}

} // namespace vq
