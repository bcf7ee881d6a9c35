/*
 * Writes JSON objects with members in the order they were inserted, where QJsonObject would sort
 * them by key. Inserts append to a list, and toJson walks it, recursing into nested ordered
 * objects and leaving other values to Qt.
 */
#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vq {

namespace {

// Qt writes scalars only inside a document: wrap the value in an array and take the array's inside.
QByteArray scalarJson(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // Compact output has no padding, so one byte at each end is a bracket: [true] becomes true.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const QJsonValue &value)
{
    // No search for an existing key: inserting one twice writes it twice.
    m_members.emplace_back(key, Value(value));
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonObject &value)
{
    // Stores a copy, so later changes to the argument do not show here.
    m_members.emplace_back(key, Value(std::make_shared<const OrderedJsonObject>(value)));
    return *this;
}

QByteArray OrderedJsonObject::toJson() const
{
    QByteArray out("{");
    bool first = true;
    for (const auto &[key, value] : m_members) {
        if (!first)
            out += ',';
        first = false;
        out += scalarJson(QJsonValue(key));
        out += ':';
        if (const auto *nested = std::get_if<std::shared_ptr<const OrderedJsonObject>>(&value))
            out += (*nested)->toJson();
        else
            out += scalarJson(std::get<QJsonValue>(value));
    }
    out += '}';
    return out;
}

} // namespace vq
