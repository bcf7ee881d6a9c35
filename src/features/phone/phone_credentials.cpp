/*
 * Turns the phone-session JSON into PhoneCredentials, strict about the account fields but lenient
 * about single ICE entries, so one malformed server does not cost the whole line.
 */
#include "features/phone/phone_credentials.h"

#include "core/api_exception.h"
#include "core/json_fields.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vq {

PhoneCredentials PhoneCredentials::fromJson(const QJsonValue &body)
{
    const auto object = expectObject(body);

    PhoneCredentials c;
    c.url = requireString(object, "url");
    c.addressOfRecord = requireString(object, "addressOfRecord");
    c.username = requireString(object, "username");
    c.password = requireString(object, "password");
    // QDateTime::fromString reports unreadable text through an invalid date, not an exception,
    // hence the check before the expiry reaches the line's timers.
    c.expiresAt = QDateTime::fromString(requireString(object, "expiresAt"), Qt::ISODateWithMs);
    if (!c.expiresAt.isValid())
        throw JsonFormatError(QStringLiteral("Expected a date-time in \"expiresAt\"."));

    const auto ice = object.value(QLatin1String("iceServers"));
    // A missing or null list is a valid answer and leaves iceServers empty; any other non-list
    // throws.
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
        // An entry with two URLs becomes two IceServer values sharing one login; a URL that is not
        // a string is skipped alone.
        for (const auto &url : urls.toArray()) {
            if (url.isString())
                c.iceServers.append(IceServer{url.toString(), username.toString(), credential.toString()});
        }
    }
    return c;
}

} // namespace vq
