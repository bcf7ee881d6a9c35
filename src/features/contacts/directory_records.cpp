/*
 * Turns the PBX's JSON into directory records and matches those records against a search text.
 * readList() hands each object of an array to the record's fromJson(), and a record that throws
 * there rejects the whole list, so callers get either every entry or none.
 */
#include "features/contacts/directory_records.h"

#include "core/api_exception.h"
#include "core/bidi_text.h"
#include "core/json_fields.h"

#include <QJsonArray>

namespace vq {

namespace {

// A missing key and a null both give none, an empty text stays a value, and any other type throws.
std::optional<QString> optionalString(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw JsonFormatError(QStringLiteral("\"%1\" must be a text.").arg(QLatin1String(key)));
    return value.toString();
}

} // namespace

TeamMember TeamMember::fromJson(const QJsonObject &json)
{
    TeamMember m;
    // Read before "numbers", because the loop below compares each entry with it.
    m.primaryNumber = requireString(json, "primaryNumber");
    m.subscriberId = requireString(json, "subscriberId");
    m.personId = optionalString(json, "personId");
    m.displayName = withoutBidiControls(requireString(json, "displayName"));
    m.departmentName = optionalString(json, "departmentName");
    const QJsonValue numbers = json.value(QLatin1String("numbers"));
    if (!numbers.isUndefined() && !numbers.isNull()) {
        if (!numbers.isArray())
            throw JsonFormatError(QStringLiteral("\"numbers\" must be a list."));
        // Entries that are not texts are skipped without an error. With the primary number "20",
        // the list ["20", "31", 5] leaves only "31".
        for (const QJsonValue &n : numbers.toArray()) {
            if (n.isString() && n.toString() != m.primaryNumber)
                m.numbers.append(n.toString());
        }
    }
    m.presence = parseTeamPresence(requireString(json, "presence"));
    // The key is optional: when it is missing or holds anything but "break", the comparison is
    // simply false.
    m.onBreak = json.value(QLatin1String("availability")) == QJsonValue(QStringLiteral("break"));
    m.self = requireBool(json, "self");
    return m;
}

bool TeamMember::matches(const QString &query) const
{
    return displayName.toLower().contains(query) || primaryNumber.contains(query);
}

ClientContact ClientContact::fromJson(const QJsonObject &json)
{
    ClientContact c;
    c.id = requireString(json, "id");
    c.displayName = withoutBidiControls(requireString(json, "displayName"));
    c.phoneNumber = requireString(json, "phoneNumber");
    c.organization = optionalString(json, "organization");
    return c;
}

bool ClientContact::matches(const QString &query) const
{
    // The number is compared as stored, separators included, and a contact without an organization
    // is matched by its name and number alone.
    return displayName.toLower().contains(query) || phoneNumber.contains(query)
        || (organization && organization->toLower().contains(query));
}

template <typename T> QList<T> readList(const QJsonValue &answer, T (*read)(const QJsonObject &))
{
    if (!answer.isArray())
        throw JsonFormatError(QStringLiteral("Expected a JSON array."));
    QList<T> out;
    for (const QJsonValue &item : answer.toArray()) {
        if (!item.isObject())
            throw JsonFormatError(QStringLiteral("Expected a JSON object."));
        out.append(read(item.toObject()));
    }
    return out;
}

// The template's body is in this source file, so each record type read elsewhere has to be
// instantiated here.
template QList<TeamMember> readList(const QJsonValue &, TeamMember (*)(const QJsonObject &));
template QList<ClientContact> readList(const QJsonValue &, ClientContact (*)(const QJsonObject &));

} // namespace vq
