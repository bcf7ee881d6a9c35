/*
 * Checks the type before converting each value, because Qt's own conversions return a default on a
 * mismatch, which would pass for real data.
 */
#include "core/json_fields.h"

#include "core/api_exception.h"

namespace vq {

QJsonObject expectObject(const QJsonValue &value)
{
    if (!value.isObject())
        throw JsonFormatError(QStringLiteral("Expected a JSON object."));
    return value.toObject();
}

QString requireString(const QJsonObject &json, const char *key)
{
    // A missing key gives an undefined value, so the single type check below rejects absent, null
    // and mistyped fields alike.
    const auto value = json.value(QLatin1String(key));
    if (!value.isString())
        throw JsonFormatError(QStringLiteral("Expected a string at \"%1\".").arg(QLatin1String(key)));
    return value.toString();
}

bool requireBool(const QJsonObject &json, const char *key)
{
    const auto value = json.value(QLatin1String(key));
    if (!value.isBool())
        throw JsonFormatError(QStringLiteral("Expected a bool at \"%1\".").arg(QLatin1String(key)));
    return value.toBool();
}

std::optional<QJsonObject> optionalObject(const QJsonObject &json, const char *key)
{
    const auto value = json.value(QLatin1String(key));
    // Tested before isObject, which is false for null too: {"a":null} gives none, {"a":{}} an
    // empty object, {"a":[]} throws.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        throw JsonFormatError(QStringLiteral("Expected an object at \"%1\".").arg(QLatin1String(key)));
    return value.toObject();
}

} // namespace vq
