/*
 * Reads the PBX's directory lists over the session's REST client and publishes each stage of a
 * read as an AsyncValue with a change signal. A RemoteList starts a read when created, on reload()
 * and whenever the session signals a change; fetch() publishes the reading state, awaits the
 * answer and then publishes the list or the failure. Team listens to both the team list and the
 * live presence and rebuilds its own state from the two whenever either changes.
 */
#include "features/contacts/directory.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/auth/authenticated_client.h"

#include <utility>

namespace vq {

const Provider<TeamList> teamListProvider{"teamListProvider",
                                          [](Scope &scope) {
                                              // The session is read and not watched, because
                                              // RemoteList follows the session's changed signal
                                              // itself and reloads in place.
                                              return std::make_shared<TeamList>(scope.read(authenticatedClientProvider),
                                                                                QStringLiteral("/v1/mobile/team"),
                                                                                &TeamMember::fromJson);
                                          },
                                          Lifetime::DisposeWhenUnused};

const Provider<ClientContacts> clientContactsProvider{
    "clientContactsProvider",
    [](Scope &scope) {
        return std::make_shared<ClientContacts>(scope.read(authenticatedClientProvider),
                                                QStringLiteral("/v1/mobile/contacts"), &ClientContact::fromJson);
    },
    Lifetime::DisposeWhenUnused};

const Provider<Team> teamProvider{"teamProvider",
                                  [](Scope &scope) {
                                      return std::make_shared<Team>(scope.watch(teamListProvider),
                                                                    scope.watch(colleaguePresenceProvider));
                                  },
                                  Lifetime::DisposeWhenUnused};

template <typename T>
RemoteList<T>::RemoteList(AuthenticatedClient &session, QString path, Read read)
    : m_session(session)
    , m_path(std::move(path))
    , m_read(read)
{
    VQ_ASSERT_UI_THREAD();
    connect(&m_session, &AuthenticatedClient::changed, this, [this] { reload(); });
    reload();
}

template <typename T> void RemoteList<T>::reload() { runDetached(fetch(m_reads.next()), "Reading a directory list"); }

template <typename T> void RemoteList<T>::publish(AsyncValue<QList<T>> next)
{
    VQ_ASSERT_UI_THREAD();
    m_state = std::move(next);
    Q_EMIT changed();
}

template <typename T> Task<> RemoteList<T>::fetch(RequestTicket request)
{
    // The coroutine keeps this client for the whole request, even if the session switches to
    // another one while the answer is awaited.
    auto client = m_session.client();
    if (!client) {
        // Signed out: an empty list, and nothing asked of the PBX.
        m_signedOutList = true;
        publish(AsyncValue<QList<T>>::data({}));
        co_return;
    }
    // The empty list of the signed-out time is no earlier list of this session: a failed first read
    // shows its error, not that empty list.
    if (std::exchange(m_signedOutList, false))
        publish(AsyncValue<QList<T>>{});
    else
        publish(m_state.reading());
    // The decode function captures its own copy of the reader and not this, so it does not depend
    // on the list object.
    const Read read = m_read;
    const ApiClient::Decode<QList<T>> decode = [read](const QJsonValue &answer) { return readList(answer, read); };
    std::optional<QList<T>> list;
    // Only an ApiException becomes a published failure; any other exception leaves the coroutine
    // before the final publish.
    std::optional<ApiException> failure;
    try {
        Task<QList<T>> get = client->template get<QList<T>>(m_path, decode);
        list = co_await request(std::move(get));
    } catch (const ApiException &e) {
        failure = e;
    }
    if (failure)
        publish(m_state.failed(*failure));
    else
        publish(AsyncValue<QList<T>>::data(std::move(*list)));
}

// The member templates are defined in this source file, so another record type needs its own line
// here to link.
template class RemoteList<TeamMember>;
template class RemoteList<ClientContact>;

QList<TeamMember> withLivePresence(QList<TeamMember> members, const PresenceBySubscriber &presence)
{
    // A known presence also decides the break flag: a member read as on break whose live presence
    // is anything else loses the flag. Members without a live entry keep both values as read.
    for (auto &m : members) {
        const auto it = presence.constFind(m.subscriberId);
        if (it == presence.constEnd())
            continue;
        m.presence = *it;
        m.onBreak = *it == TeamPresence::onBreak;
    }
    return members;
}

Team::Team(Watch<TeamList> list, Watch<ColleaguePresenceController> presence)
    : m_list(std::move(list))
    , m_presence(std::move(presence))
{
    VQ_ASSERT_UI_THREAD();
    connect(m_list.get(), &DirectoryList::changed, this, &Team::recompute);
    connect(&m_presence->bySubscriber(), &ObservableBase::changed, this, &Team::recompute);
    // Both sources may already hold values and stay silent, so the first state is computed here
    // and not left to a signal.
    recompute();
}

void Team::recompute()
{
    // The overlay starts from the list's own state, never from the previous result, so a member
    // whose live entry disappears falls back to the presence that was read.
    const auto &presence = m_presence->bySubscriber().value();
    if (presence.isEmpty())
        m_state = m_list->state();
    else
        m_state =
            m_list->state().mapped([&](QList<TeamMember> members) { return withLivePresence(members, presence); });
    Q_EMIT changed();
}

} // namespace vq
