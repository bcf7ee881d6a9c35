#pragma once
// The records of signing in: who the signed-in number is, the employee behind it, and the phones and
// computers paired with it. Read from and written to the PBX's JSON with fromJson/toJson; a missing or
// mistyped required key throws JsonFormatError.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace vq {

enum class EmployeeAvailability { available, onBreak, offline };
enum class DevicePlatform { ios, android, macos, windows };
enum class ContentAccess { full, limited };
enum class ContentConfirmation { phoneOrPortal, phone, portal, none };
enum class PairingOrigin { administrator, employee, password };

// Wire names ("available", "break", "offline"; "ios", ...; "full", "limited"; "phone_or_portal", ...).
QString wireName(EmployeeAvailability value);
QString wireName(DevicePlatform value);
QString wireName(ContentAccess value);
QString wireName(ContentConfirmation value);
QString wireName(PairingOrigin value);

// Exact matches of the wire names; none for anything else.
std::optional<EmployeeAvailability> employeeAvailabilityFromWire(const QString &text);
std::optional<DevicePlatform> devicePlatformFromWire(const QString &text);
std::optional<ContentAccess> contentAccessFromWire(const QString &text);
std::optional<ContentConfirmation> contentConfirmationFromWire(const QString &text);
std::optional<PairingOrigin> pairingOriginFromWire(const QString &text);

// The employee assigned to the number.
struct NumberOwner {
    QString id;
    QString displayName;
    EmployeeAvailability availability = EmployeeAvailability::available;

    static NumberOwner fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const NumberOwner &) const = default;
};

// One phone or computer paired with the number.
struct PairedDevice {
    QString id;
    QString name;
    DevicePlatform platform = DevicePlatform::windows;
    QString appVersion;
    QDateTime lastSeenAt;
    // The device this client runs on.
    bool current = false;
    ContentAccess contentAccess = ContentAccess::full;
    // Only for limited access: since when it sees chat and files, and who can lift the limit.
    std::optional<QDateTime> contentFrom;
    std::optional<ContentConfirmation> contentConfirmation;
    QStringList confirmingPhones;
    std::optional<PairingOrigin> pairedBy;

    static PairedDevice fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const PairedDevice &) const = default;
};

// The signed-in subscriber (the internal number), its employee and this device's record.
struct MobileIdentity {
    QString id;
    QString label;
    QString primaryNumber;
    std::optional<NumberOwner> person;
    std::optional<PairedDevice> device;

    static MobileIdentity fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const MobileIdentity &) const = default;
};

// The answer of sign-in and pairing. Unlike MobileIdentity alone it must name this device.
struct DeviceSession {
    QString accessToken;
    MobileIdentity identity;

    static DeviceSession fromJson(const QJsonObject &json);
};

} // namespace vq
