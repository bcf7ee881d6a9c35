#pragma once
// A JSON object that keeps its keys in the order they were added. QJsonObject sorts its keys, which
// is wrong where a record's stored form or a request body has a fixed key order; such records and
// bodies are written through this one writer (ApiClient takes it as a body).

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace vq {

class OrderedJsonObject {
public:
    // Adds a key (keys are expected once each; a repeated key is written again). Objects and arrays
    // given as QJsonValue are written by Qt, with their own keys sorted.
    OrderedJsonObject &insert(const QString &key, const QJsonValue &value);
    // Adds a nested object that keeps its own order.
    OrderedJsonObject &insert(const QString &key, const OrderedJsonObject &value);

    bool isEmpty() const { return m_members.empty(); }
    // The compact JSON text, UTF-8.
    QByteArray toJson() const;

private:
    using Value = std::variant<QJsonValue, std::shared_ptr<const OrderedJsonObject>>;
    std::vector<std::pair<QString, Value>> m_members;
};

} // namespace vq
