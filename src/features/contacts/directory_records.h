#pragma once
// The two address books of the PBX as the client reads them: colleagues (the team list) and the
// company's client book. Immutable records, read from JSON.

#include "features/presence/team_presence.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vq {

// One colleague of the team directory.
struct TeamMember {
    // The key of live presence.
    QString subscriberId;
    std::optional<QString> personId;
    QString displayName;
    std::optional<QString> departmentName;
    // The number that is called and matched.
    QString primaryNumber;
    // The other numbers; never holds primaryNumber.
    QStringList numbers;
    TeamPresence presence = TeamPresence::unknown;
    // The colleague declared a break.
    bool onBreak = false;
    // The signed-in employee's own entry.
    bool self = false;

    // Throws JsonFormatError when a required key is missing or of the wrong type.
    static TeamMember fromJson(const QJsonObject &json);
    // query: trimmed and lower-cased by the caller; the empty query matches everyone.
    bool matches(const QString &query) const;
};

// One entry of the company's client book.
struct ClientContact {
    QString id;
    QString displayName;
    // As stored on the PBX, in any notation.
    QString phoneNumber;
    std::optional<QString> organization;

    static ClientContact fromJson(const QJsonObject &json);
    bool matches(const QString &query) const;
};

// Reads a JSON array of objects with the item reader, in order; anything else throws JsonFormatError.
template <typename T> QList<T> readList(const QJsonValue &answer, T (*read)(const QJsonObject &));

} // namespace vq
