#pragma once
// The PBX's conference rooms, each joined by calling its number, and what the conferences screen shows
// and does: the "New conference" card (a private ad-hoc room), the company rooms with their limits and
// PIN marks, and joining one. The rooms are read each time the screen is built; a failed read shows
// why until "Try again", and a list once shown stays while it is read again.

#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/contacts/async_value.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>

#include <optional>

namespace vq {

class CollabSession;
class PhoneController;
class Texts;

struct ConferenceRoom {
    QString id;
    QString name;
    QString number;
    // The room asks for a PIN once connected.
    bool pinRequired = false;
    int maxParticipants = 0;

    bool operator==(const ConferenceRoom &) const = default;
};

// A JSON array of room objects, in the server's order; anything else throws JsonFormatError.
QList<ConferenceRoom> parseConferenceRooms(const QJsonValue &json);

class ConferencesScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool canCall READ canCall NOTIFY changed)
    // "loading", "failed", "empty" or "rows".
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // [{id, name, number, pin, limit, label}].
    Q_PROPERTY(QVariantList rooms READ rooms NOTIFY changed)
    Q_PROPERTY(bool pinHint READ pinHint NOTIFY changed)
public:
    struct Inputs {
        CollabSession &session;
        PhoneController &phone;
        Texts &texts;
    };
    explicit ConferencesScreenModel(QObject *parent = nullptr);
    void setInputs(Inputs inputs);

    bool canCall() const;
    QString shows() const;
    QString failure() const;
    QVariantList rooms() const;
    bool pinHint() const;
    const AsyncValue<QList<ConferenceRoom>> &list() const { return m_rooms; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void join(const QString &id);
    Q_INVOKABLE void startAdHoc();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    Task<> fetch();

    std::optional<Inputs> m_in;
    AsyncValue<QList<ConferenceRoom>> m_rooms;
    TaskGuard m_tasks;
    LatestRequest m_reads{m_tasks};
};

} // namespace vq
