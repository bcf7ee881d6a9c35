/*
 * Turns whatever name a device reports into one fit to send, and packs it with platform and app
 * version for sign-in. The provider's builder calls phoneDeviceIdentity, which picks model or
 * brand and passes it through deviceNameOr.
 */
#include "device_identity.h"

#include <QCoreApplication>

namespace vq {

QString deviceNameOr(const QString &name, const QString &fallback)
{
    QString kept;
    const QString trimmed = name.trimmed();
    for (auto it = trimmed.cbegin(); it != trimmed.cend(); ++it) {
        char32_t code = it->unicode();
        QString unit(*it);
        // A valid pair is judged as one character and the extra step skips its low half; a lone
        // half is dropped.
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
            // Dropped characters leave no gap: a tab between two words joins them.
            continue;
        default:
            kept += unit;
        }
    }
    // With 79 letters and one emoji of two units the size is 81; the cut leaves 80 and the chop
    // 79.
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

QJsonObject DeviceIdentity::toJson() const
{
    return QJsonObject{{QStringLiteral("deviceName"), deviceName},
                       {QStringLiteral("platform"), wireName(platform)},
                       {QStringLiteral("appVersion"), appVersion}};
}

DeviceIdentity phoneDeviceIdentity(const QString &model, const QString &brand, const QString &appVersion)
{
    const QString name = model.trimmed().isEmpty() ? brand : model;
    return DeviceIdentity{deviceNameOr(name, QStringLiteral("Telefon")), DevicePlatform::android, appVersion};
}

const Provider<DeviceIdentityBuilder> deviceIdentityProvider{
    "deviceIdentityProvider", [](Scope &) {
        // The version is read inside the coroutine, not when the provider is built.
        return std::make_shared<DeviceIdentityBuilder>([]() -> Task<DeviceIdentity> {
            co_return phoneDeviceIdentity(QString(), QString(), QCoreApplication::applicationVersion());
        });
    }};

} // namespace vq
