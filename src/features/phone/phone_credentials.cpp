#include "features/phone/phone_credentials.h"

#include "core/api_exception.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vq {

namespace {

QString requiredText(const QJsonObject &object, const char *key)
{
    const auto value = object.value(QLatin1String(key));
    if (!value.isString())
        throw JsonFormatError(QStringLiteral("Expected a text in \"%1\".").arg(QLatin1String(key)));
    return value.toString();
}

} // namespace

PhoneCredentials PhoneCredentials::fromJson(const QJsonValue &body)
{
    if (!body.isObject())
        throw JsonFormatError(QStringLiteral("Expected a JSON object."));
    const auto object = body.toObject();

    PhoneCredentials c;
    c.url = requiredText(object, "url");
    c.addressOfRecord = requiredText(object, "addressOfRecord");
    c.username = requiredText(object, "username");
    c.password = requiredText(object, "password");
    c.expiresAt = QDateTime::fromString(requiredText(object, "expiresAt"), Qt::ISODateWithMs);
    if (!c.expiresAt.isValid())
        throw JsonFormatError(QStringLiteral("Expected a date-time in \"expiresAt\"."));

    const auto ice = object.value(QLatin1String("iceServers"));
    if (ice.isUndefined() || ice.isNull())
        return c;
    if (!ice.isArray())
        throw JsonFormatError(QStringLiteral("Expected a list in \"iceServers\"."));
    for (const auto &element : ice.toArray()) {
        const auto server = element.toObject();
        const auto urls = server.value(QLatin1String("urls"));
        const auto username = server.value(QLatin1String("username"));
        const auto credential = server.value(QLatin1String("credential"));
        if (!element.isObject() || !urls.isArray() || !username.isString() || !credential.isString())
            continue;
        for (const auto &url : urls.toArray()) {
            if (url.isString())
                c.iceServers.append(IceServer{url.toString(), username.toString(), credential.toString()});
        }
    }
    return c;
}

} // namespace vq
