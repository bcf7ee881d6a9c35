/*
 * Reads single members of a JSON object for the chat records. The require functions check the type
 * and hand a mismatch to fail, which throws, so a returned value has the right type. The strict
 * optional ones first let a missing or null key through as none, then defer to the matching
 * require function. The Or functions put a fallback in place of none, and both integer paths
 * convert through toInt.
 */
#include "features/chat/data/record_json.h"

#include <cmath>
#include <limits>

namespace vq::json {

void fail(const char *key, const char *expected)
{
    // Both arguments go in one call, so a percent sign inside the text of one is not taken as a
    // place for the other.
    throw JsonFormatError(QStringLiteral("Expected %1 at \"%2\".").arg(QLatin1String(expected), QLatin1String(key)));
}

bool absent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

qint64 toInt(const QJsonValue &value)
{
    // The lowest 64-bit value marks "not an exact integer". A real number equal to it falls
    // through and comes back from the lower clamp below.
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    const qint64 exact = value.toInteger(none);
    if (exact != none)
        return exact;
    // Reached by fractions and by numbers out of range: 2.7 becomes 2 and -2.7 becomes -2. A value
    // that is not a number reads as 0.
    const double real = std::trunc(value.toDouble());
    if (!std::isfinite(real))
        return 0;
    // The bounds lie just inside the 64-bit range, since casting a double beyond it is undefined:
    // 1e300 gives the maximum.
    if (real >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (real <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(real);
}

QString requireText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        fail(key, "a text");
    return value.toString();
}

qint64 requireInt(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isDouble())
        fail(key, "a number");
    return toInt(value);
}

QJsonObject requireObject(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isObject())
        fail(key, "an object");
    return value.toObject();
}

Timestamp requireTime(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // Text that does not parse and a value that is not text both end in the same failure.
    const auto moment = value.isString() ? parseTimestamp(value.toString()) : std::nullopt;
    if (!moment)
        fail(key, "an ISO-8601 time");
    return *moment;
}

std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> strictOptionalText(const QJsonObject &json, const char *key)
{
    if (absent(json.value(QLatin1String(key))))
        return std::nullopt;
    return requireText(json, key);
}

QString textOr(const QJsonObject &json, const char *key, const QString &fallback)
{
    // An empty text that is present is kept; the fallback replaces only a missing key or another
    // type.
    return optionalText(json, key).value_or(fallback);
}

std::optional<qint64> optionalInt(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return toInt(value);
}

std::optional<qint64> strictOptionalInt(const QJsonObject &json, const char *key)
{
    if (absent(json.value(QLatin1String(key))))
        return std::nullopt;
    return requireInt(json, key);
}

qint64 intOr(const QJsonObject &json, const char *key, qint64 fallback)
{
    return optionalInt(json, key).value_or(fallback);
}

bool boolOr(const QJsonObject &json, const char *key, bool fallback)
{
    // No conversion is made: 1 or "true" gives the fallback.
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isBool())
        return fallback;
    return value.toBool();
}

std::optional<QJsonObject> optionalObject(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<Timestamp> optionalTime(const QJsonObject &json, const char *key)
{
    if (absent(json.value(QLatin1String(key))))
        return std::nullopt;
    return requireTime(json, key);
}

std::optional<Timestamp> lenientTime(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return parseTimestamp(value.toString());
}

} // namespace vq::json
