#pragma once
// The reading rules shared by every chat record: required keys fail the record with JsonFormatError,
// optional ones take their default when absent or null, numbers are truncated toward zero, and
// enumerations fall back when their wire name is unknown.

#include "core/api_exception.h"
#include "features/chat/data/chat_time.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <span>

namespace vq {

// One value of an enumeration and its name on the wire.
template <typename E> struct Wire {
    E value;
    const char16_t *name;
};

// The first value whose wire name equals raw; raw of any type other than text never matches.
template <typename E, std::size_t N> E parseWire(const Wire<E> (&values)[N], const QJsonValue &raw, E fallback)
{
    if (!raw.isString())
        return fallback;
    const QString text = raw.toString();
    for (const auto &wire : values) {
        if (text == QStringView(wire.name))
            return wire.value;
    }
    return fallback;
}

template <typename E, std::size_t N> QString wireName(const Wire<E> (&values)[N], E value)
{
    for (const auto &wire : values) {
        if (wire.value == value)
            return QString::fromUtf16(wire.name);
    }
    return {};
}

namespace json {

[[noreturn]] void fail(const char *key, const char *expected);

bool absent(const QJsonValue &value);
// A JSON number as a 64-bit integer, truncated toward zero.
qint64 toInt(const QJsonValue &value);

QString requireText(const QJsonObject &json, const char *key);
qint64 requireInt(const QJsonObject &json, const char *key);
QJsonObject requireObject(const QJsonObject &json, const char *key);
Timestamp requireTime(const QJsonObject &json, const char *key);

// Optional keys of the wrong type read as absent; the strict forms fail the record instead.
std::optional<QString> optionalText(const QJsonObject &json, const char *key);
std::optional<QString> strictOptionalText(const QJsonObject &json, const char *key);
QString textOr(const QJsonObject &json, const char *key, const QString &fallback);
std::optional<qint64> optionalInt(const QJsonObject &json, const char *key);
std::optional<qint64> strictOptionalInt(const QJsonObject &json, const char *key);
qint64 intOr(const QJsonObject &json, const char *key, qint64 fallback);
bool boolOr(const QJsonObject &json, const char *key, bool fallback);
std::optional<QJsonObject> optionalObject(const QJsonObject &json, const char *key);
// Strict when present: text that does not parse fails the record.
std::optional<Timestamp> optionalTime(const QJsonObject &json, const char *key);
// Lenient: absent, null, not text or not parsable gives none.
std::optional<Timestamp> lenientTime(const QJsonObject &json, const char *key);

// Each element must be an object; read turns it into a record, or into none to skip it.
template <typename T, typename Read> QList<T> listOf(const QJsonObject &json, const char *key, Read read)
{
    QList<T> items;
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isArray())
        return items;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            fail(key, "a list of objects");
        if constexpr (std::is_same_v<std::invoke_result_t<Read, QJsonObject>, std::optional<T>>) {
            if (auto item = read(element.toObject()))
                items.append(std::move(*item));
        } else {
            items.append(read(element.toObject()));
        }
    }
    return items;
}

// The required list "items" of a page.
template <typename T, typename Read> QList<T> requireItems(const QJsonObject &json, Read read)
{
    if (!json.value(QLatin1String("items")).isArray())
        fail("items", "a list");
    return listOf<T>(json, "items", read);
}

template <typename T, typename Write> QJsonArray arrayOf(const QList<T> &items, Write write)
{
    QJsonArray array;
    for (const T &item : items)
        array.append(write(item));
    return array;
}

inline QJsonValue timeValue(Timestamp moment) { return formatTimestamp(moment); }

} // namespace json

} // namespace vq
