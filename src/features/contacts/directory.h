#pragma once
// The colleague directory and the client book as the application reads them: each list is fetched
// with the session's REST client when first watched, kept until nobody watches it, and fetched again
// on reload() or when the session's client changes (signing in or out). teamProvider lays the live
// presence of colleagues over the team list.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/contacts/async_value.h"
#include "features/contacts/colleague_presence.h"
#include "features/contacts/directory_records.h"

#include <QHash>
#include <QList>
#include <QObject>

namespace vq {

class AuthenticatedClient;

// What the list holders have in common: a change signal.
class DirectoryList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// One list read with GET on a path of the PBX's API.
template <typename T> class RemoteList final : public DirectoryList {
public:
    using Read = T (*)(const QJsonObject &);
    RemoteList(AuthenticatedClient &session, QString path, Read read);

    const AsyncValue<QList<T>> &state() const { return m_state; }
    // Reads the list again; the earlier list stays in the state meanwhile.
    void reload();

private:
    Task<> fetch(RequestTicket request);
    void publish(AsyncValue<QList<T>> next);

    AuthenticatedClient &m_session;
    const QString m_path;
    const Read m_read;
    AsyncValue<QList<T>> m_state;
    // The state holds the empty list given while signed out.
    bool m_signedOutList = false;
    TaskGuard m_tasks;
    LatestRequest m_reads{m_tasks};
};

using TeamList = RemoteList<TeamMember>;
using ClientContacts = RemoteList<ClientContact>;

// The team list with the live presence laid over it; with no presence known it is the list as read.
class Team final : public DirectoryList {
public:
    Team(Watch<TeamList> list, Watch<ColleaguePresenceController> presence);

    const AsyncValue<QList<TeamMember>> &state() const { return m_state; }
    void reload() { m_list->reload(); }

private:
    void recompute();

    Watch<TeamList> m_list;
    Watch<ColleaguePresenceController> m_presence;
    AsyncValue<QList<TeamMember>> m_state;
};

// The members with the live presence laid over those it knows; the order stays.
QList<TeamMember> withLivePresence(QList<TeamMember> members, const PresenceBySubscriber &presence);

// GET "/v1/mobile/team"; disposed when unused.
extern const Provider<TeamList> teamListProvider;
// GET "/v1/mobile/contacts"; disposed when unused.
extern const Provider<ClientContacts> clientContactsProvider;
// The directory as shown; disposed when unused.
extern const Provider<Team> teamProvider;

} // namespace vq
