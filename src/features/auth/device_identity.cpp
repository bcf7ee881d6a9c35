#include "device_identity.h"

#include "core/platform_capabilities.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace vq {

namespace {

// Trimmed, without characters of the Unicode general category C, at most 80 UTF-16 code units.
QString cleanName(const QString &name, const QString &fallback)
{
    QString kept;
    const QString trimmed = name.trimmed();
    for (auto it = trimmed.cbegin(); it != trimmed.cend(); ++it) {
        char32_t code = it->unicode();
        QString unit(*it);
        if (it->isHighSurrogate() && it + 1 != trimmed.cend() && (it + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*it, *(it + 1));
            unit.append(*(it + 1));
            ++it;
        } else if (it->isSurrogate()) {
            continue;
        }
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
            continue;
        default:
            kept += unit;
        }
    }
    if (kept.size() > 80) {
        kept.truncate(80);
        // A cut through a surrogate pair would leave half a character.
        if (kept.back().isHighSurrogate())
            kept.chop(1);
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
    }
    return kept.isEmpty() ? fallback : kept;
}

} // namespace

QJsonObject DeviceIdentity::toJson() const
{
    return QJsonObject{{QStringLiteral("deviceName"), deviceName},
                       {QStringLiteral("platform"), wireName(platform)},
                       {QStringLiteral("appVersion"), appVersion}};
}

DeviceIdentity phoneDeviceIdentity(const QString &model, const QString &brand, const QString &appVersion)
{
    const QString name = model.trimmed().isEmpty() ? brand : model;
    return DeviceIdentity{cleanName(name, QStringLiteral("Telefon")), DevicePlatform::android, appVersion};
}

const Provider<DeviceIdentityBuilder> deviceIdentityProvider{
    "deviceIdentityProvider", [](Scope &scope) {
        const auto capabilities = scope.read(platformCapabilitiesProvider);
        return std::make_shared<DeviceIdentityBuilder>([capabilities]() -> Task<DeviceIdentity> {
            const QString version = QCoreApplication::applicationVersion();
            if (!capabilities.isDesktop())
                co_return phoneDeviceIdentity(QString(), QString(), version);
            const bool mac = capabilities.os == AppOs::macos;
            co_return DeviceIdentity{cleanName(QSysInfo::machineHostName(), mac ? QStringLiteral("Mac")
                                                                                : QStringLiteral("Windows")),
                                     mac ? DevicePlatform::macos : DevicePlatform::windows, version};
        });
    }};

} // namespace vq
