/*
 * Keeps a polled directory of chat people and lays the colleagues' presence over it by number.
 * load() stores the plain answer in m_directory and publishes the merged list as m_people, so a
 * colleague change is merged anew without a request. A session change runs rebuild(), which
 * empties both lists and, given a client, starts the timer and a first read.
 */
#include "features/chat/sync/chat_presence.h"

#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/contacts/colleague_presence.h"

namespace vq {

QList<Person> withColleaguePresence(const QList<Person> &directory, const PresenceByNumber &presence)
{
    if (presence.isEmpty())
        return directory;
    QList<Person> out = directory;
    for (Person &person : out) {
        // The label is preferred over subscriberNumber; a person whose number has no entry keeps
        // the presence the directory gave.
        const std::optional<QString> number =
            person.actor.numberLabel ? person.actor.numberLabel : person.subscriberNumber;
        if (!number)
            continue;
        const auto it = presence.constFind(*number);
        if (it != presence.constEnd())
            person.presence = *it;
    }
    return out;
}

ChatPresenceController::ChatPresenceController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    if (m_deps.session)
        connect(m_deps.session, &CollabSession::changed, this, &ChatPresenceController::rebuild);
    // Merges from m_directory, not m_people: a colleague who drops out of the map then falls back
    // to the directory's presence instead of keeping the last overlay.
    if (m_deps.colleagues)
        connect(m_deps.colleagues, &ObservableBase::changed, this,
                [this] { publish(withColleaguePresence(m_directory, colleagues())); });
    rebuild();
}

ChatPresenceController::~ChatPresenceController() { cancelPoll(); }

std::optional<Person> ChatPresenceController::byId(const QString &actorId) const
{
    for (const Person &person : m_people) {
        if (person.actor.id == actorId)
            return person;
    }
    return std::nullopt;
}

PresenceByNumber ChatPresenceController::colleagues() const
{
    return m_deps.colleagues ? m_deps.colleagues->value() : PresenceByNumber{};
}

void ChatPresenceController::publish(QList<Person> people)
{
    // An unchanged list emits nothing, so a poll with the same answer stays silent.
    if (people == m_people)
        return;
    m_people = std::move(people);
    Q_EMIT stateChanged();
}

void ChatPresenceController::rebuild()
{
    // Taken first, so that a load still running for the previous session holds an outdated ticket
    // and cannot fill the cleared directory.
    const RequestTicket build = m_builds.next();
    cancelPoll();
    m_directory.clear();
    publish({});
    if (!m_deps.session || !m_deps.session->client())
        return;
    schedulePoll();
    // The first read runs from the event loop rather than inside this call; the ticket drops it if
    // another rebuild came first.
    QMetaObject::invokeMethod(
        this,
        [this, build] {
            if (build.isCurrent())
                runDetached(load(), "Reading the chat people");
        },
        Qt::QueuedConnection);
}

void ChatPresenceController::schedulePoll()
{
    if (!m_deps.clock)
        return;
    m_poll = m_deps.clock->schedule(pollInterval, [this] {
        // The fired handle is forgotten and the next tick armed before loading, so a failed load
        // does not stop the polling.
        m_poll.reset();
        schedulePoll();
        runDetached(load(), "Reading the chat people");
    });
}

void ChatPresenceController::cancelPoll()
{
    if (m_poll && m_deps.clock)
        m_deps.clock->cancel(*m_poll);
    m_poll.reset();
}

Task<> ChatPresenceController::load()
{
    std::shared_ptr<ChatApi> api = m_deps.api ? m_deps.api->value() : nullptr;
    // In the background the tick passes without a request; the timer keeps running, so a later
    // tick in the foreground reads again.
    if (!api || (m_deps.foreground && !m_deps.foreground->value()))
        co_return;
    const RequestTicket build = m_builds.current();
    QList<Person> answer;
    try {
        answer = co_await build(api->people());
    } catch (const ApiException &) {
        // The last directory stays; the next tick tries again.
        co_return;
    }
    // A later entry with the same id replaces the earlier one in place.
    QList<Person> directory;
    // Maps an id to its index in directory: answers A, B, A give two entries, with the second A in
    // first place.
    QHash<QString, qsizetype> at;
    for (const Person &person : std::as_const(answer)) {
        const auto it = at.constFind(person.actor.id);
        if (it != at.constEnd()) {
            directory[*it] = person;
        } else {
            at.insert(person.actor.id, directory.size());
            directory << person;
        }
    }
    m_directory = directory;
    publish(withColleaguePresence(m_directory, colleagues()));
}

const Provider<ChatPresenceController> chatPresenceProvider{
    "chatPresenceProvider",
    [](Scope &scope) {
        ChatPresenceController::Dependencies deps;
        deps.session = &scope.read(collabSessionProvider);
        deps.api = &scope.read(chatApiProvider);
        deps.foreground = &scope.read(appForegroundProvider);
        deps.clock = scope.share(clockProvider);
        // The people keep the colleague presence running while they are read.
        Watch<ColleaguePresenceController> colleagues = scope.watch(colleaguePresenceProvider);
        deps.colleagues = &colleagues->byNumber();
        return std::shared_ptr<ChatPresenceController>(new ChatPresenceController(std::move(deps)),
                                                       [colleagues](ChatPresenceController *people) mutable {
                                                           // The controller holds a plain pointer into the
                                                           // colleague presence, so it is deleted before the
                                                           // watch that keeps that presence running is
                                                           // released.
                                                           delete people;
                                                           colleagues = {};
                                                       });
    },
    Lifetime::DisposeWhenUnused};

} // namespace vq
