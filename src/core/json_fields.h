#pragma once
// Reading the fields of a JSON answer: a field of the wrong type (or a missing required one) throws
// JsonFormatError, which the API client turns into API_RESPONSE_INVALID.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vq {

// The answer as an object.
QJsonObject expectObject(const QJsonValue &value);
QString requireString(const QJsonObject &json, const char *key);
bool requireBool(const QJsonObject &json, const char *key);
// An object, or none when the key is missing or null.
std::optional<QJsonObject> optionalObject(const QJsonObject &json, const char *key);

} // namespace vq
