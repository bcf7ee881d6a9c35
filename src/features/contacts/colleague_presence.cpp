/*
 * Keeps a table of colleagues' presence, by subscriber and by number, in step with the server.
 * Full reads run after a session change, on a poll and on the return to the foreground, and use
 * the etag to skip an unchanged table. Pushed frames carry differences and are applied only when
 * they continue the version held; otherwise they cause a full read. Both ways end in publish(),
 * which replaces the state as a whole. A new session empties the table and makes the tickets of
 * earlier reads stale.
 */
#include "features/contacts/colleague_presence.h"

#include "core/api_client.h"
#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/json_fields.h"
#include "core/ui_thread.h"
#include "features/chat/data/collab_store_provider.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vq {

namespace {

QString quoted(const QString &version) { return QLatin1Char('"') + version + QLatin1Char('"'); }

// The changes of a frame. A presence that is there but is no word makes the whole frame unusable:
// JsonFormatError, and none of its changes is applied.
QList<std::pair<QString, TeamPresence>> frameChanges(const QJsonArray &changes)
{
    QList<std::pair<QString, TeamPresence>> out;
    for (const QJsonValue &element : changes) {
        if (!element.isObject())
            continue;
        const QJsonObject change = element.toObject();
        const QJsonValue subscriber = change.value(QLatin1String("subscriberId"));
        if (!subscriber.isString())
            continue;
        const QJsonValue presence = change.value(QLatin1String("presence"));
        if (!presence.isUndefined() && !presence.isNull() && !presence.isString())
            throw JsonFormatError(
                QStringLiteral("Expected a text at \"presence\" of the change of %1.").arg(subscriber.toString()));
        // An absent or null presence reaches parseTeamPresence() as an empty text. Order is kept,
        // so of two changes for one subscriber the later wins in apply().
        out.append({subscriber.toString(), parseTeamPresence(presence.toString())});
    }
    return out;
}

} // namespace

ColleaguePresenceState ColleaguePresenceState::fromJson(const QJsonObject &json, std::optional<QString> etag)
{
    ColleaguePresenceState state;
    const QJsonValue colleagues = json.value(QLatin1String("colleagues"));
    if (!colleagues.isArray())
        throw JsonFormatError(QStringLiteral("Expected a list at \"colleagues\"."));
    for (const QJsonValue &element : colleagues.toArray()) {
        const QJsonObject colleague = expectObject(element);
        const QString subscriber = requireString(colleague, "subscriberId");
        const QString number = requireString(colleague, "number");
        const TeamPresence presence = parseTeamPresence(requireString(colleague, "presence"));
        state.bySubscriber.insert(subscriber, presence);
        state.byNumber.insert(number, presence);
        // Frames name a colleague by subscriber only; apply() needs this map to find the entry by
        // number.
        state.numberOf.insert(subscriber, number);
    }
    state.version = requireString(json, "version");
    // Without an etag of its own the answer gets one made from its version: 7 becomes "7", quotes
    // included.
    state.etag = etag ? *etag : quoted(*state.version);
    return state;
}

ColleaguePresenceState ColleaguePresenceState::apply(const QString &newVersion,
                                                     const QList<std::pair<QString, TeamPresence>> &changes) const
{
    ColleaguePresenceState next = *this;
    for (const auto &[subscriber, presence] : changes) {
        next.bySubscriber.insert(subscriber, presence);
        const auto number = numberOf.constFind(subscriber);
        // A subscriber missing from the last full read has no known number and is entered by
        // subscriber only.
        if (number != numberOf.constEnd())
            next.byNumber.insert(*number, presence);
    }
    next.version = newVersion;
    // Version and etag move together: the next frame is checked against the one, the next read
    // sends the other.
    next.etag = quoted(newVersion);
    return next;
}

ColleaguePresenceController::ColleaguePresenceController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    if (m_deps.session)
        connect(m_deps.session, &CollabSession::changed, this, &ColleaguePresenceController::rebuild);
    if (m_deps.foreground) {
        m_foreground = m_deps.foreground->value();
        connect(m_deps.foreground, &ObservableBase::changed, this, [this] {
            const bool now = m_deps.foreground->value();
            // Only the return to the foreground reads; the listener was not fired for the start value.
            if (now && !std::exchange(m_foreground, now))
                requestLoad();
            // Stores the change to the background too, where the && above skips the exchange;
            // without it the next return to the foreground would not be noticed.
            m_foreground = now;
        });
    }
    rebuild();
}

// The scheduled callback captures this, so it must not outlive the controller.
ColleaguePresenceController::~ColleaguePresenceController() { cancelPoll(); }

void ColleaguePresenceController::publish(ColleaguePresenceState next)
{
    VQ_ASSERT_UI_THREAD();
    m_state = std::move(next);
    m_bySubscriber.set(m_state.bySubscriber);
    m_byNumber.set(m_state.byNumber);
    Q_EMIT stateChanged();
}

void ColleaguePresenceController::rebuild()
{
    // A new session: the reads of the last one are dropped and the table starts empty.
    const RequestTicket build = m_builds.next();
    // Otherwise a read still running for the last session would make load() return at once for the
    // new one.
    m_loading = false;
    cancelPoll();
    // The empty state has no version, so until a read succeeds a frame leads to a full read
    // instead of being applied.
    publish({});
    if (!m_deps.session || !m_deps.session->client())
        return;
    schedulePoll();
    // Queued, so the read starts after the constructor or signal handler has returned. If another
    // rebuild() runs first, this ticket is stale and only the newer call reads.
    QMetaObject::invokeMethod(
        this,
        [this, build] {
            if (build.isCurrent())
                requestLoad();
        },
        Qt::QueuedConnection);
}

void ColleaguePresenceController::schedulePoll()
{
    if (!m_deps.clock)
        return;
    m_poll = m_deps.clock->schedule(pollInterval, [this] {
        // The fired handle is dropped first, then the next tick is set before the read starts, so
        // a slow or failed read does not hold up the polling.
        m_poll.reset();
        schedulePoll();
        requestLoad();
    });
}

void ColleaguePresenceController::cancelPoll()
{
    if (m_poll && m_deps.clock)
        m_deps.clock->cancel(*m_poll);
    m_poll.reset();
}

void ColleaguePresenceController::requestLoad() { runDetached(load(), "Reading the colleague presence"); }

Task<> ColleaguePresenceController::load()
{
    // One read runs at a time, and a request made meanwhile is dropped. Ticks in the background
    // read nothing; the return to the foreground does.
    if (!m_deps.session || m_loading || (m_deps.foreground && !m_deps.foreground->value()))
        co_return;
    std::optional<ApiClient> client = m_deps.session->client();
    if (!client)
        co_return;
    const RequestTicket build = m_builds.current();
    m_loading = true;
    const ApiClient::Decode<QJsonObject> decode = [](const QJsonValue &answer) { return expectObject(answer); };
    std::optional<ApiChanged<QJsonObject>> answer;
    std::optional<ColleaguePresenceState> next;
    try {
        Task<std::optional<ApiChanged<QJsonObject>>> read = client->getIfChanged(path, m_state.etag, decode);
        // No answer means the table is unchanged: next stays empty and nothing is published.
        answer = co_await build(std::move(read));
        if (answer)
            next = ColleaguePresenceState::fromJson(answer->value, answer->etag);
    } catch (const ApiException &) {
        // Unreachable, refused or unreadable: the table stays until the next tick.
    } catch (const JsonFormatError &) {
        // A table the client cannot read is kept out like any other bad answer.
    }
    // Reached after the caught failures too; a flag left set would make later calls return at
    // once.
    m_loading = false;
    if (next)
        publish(std::move(*next));
}

void ColleaguePresenceController::receivedFrame(const QString &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject frame = document.object();
    const QJsonValue version = frame.value(QLatin1String("version"));
    if (!version.isString() || version.toString() == m_state.version)
        return;
    const QJsonValue changes = frame.value(QLatin1String("changes"));
    const QJsonValue previous = frame.value(QLatin1String("previousVersion"));
    // Differences fit only the version they start from. With the table at "7", a frame from "7" to
    // "8" is applied, while one from "8" to "9" shows a gap and causes a full read.
    const bool behind = !m_state.version || !previous.isString() || previous.toString() != *m_state.version;
    if (frame.value(QLatin1String("refresh")) == QJsonValue(true) || !changes.isArray() || behind) {
        requestLoad();
        return;
    }
    // frameChanges() runs before publish(), so when it throws, the table is unchanged and the
    // error goes to the caller.
    publish(m_state.apply(version.toString(), frameChanges(changes.toArray())));
}

void ColleaguePresenceFrames::deliver(const QString &data) const
{
    // Nothing is kept for a controller attached later; its own first read brings the whole table.
    if (m_controller)
        m_controller->receivedFrame(data);
}

const Provider<ColleaguePresenceFrames> colleaguePresenceFramesProvider{
    "colleaguePresenceFramesProvider", [](Scope &) { return std::make_shared<ColleaguePresenceFrames>(); }};

const Provider<ColleaguePresenceController> colleaguePresenceProvider{
    "colleaguePresenceProvider",
    [](Scope &scope) {
        ColleaguePresenceController::Dependencies deps;
        deps.session = &scope.read(collabSessionProvider);
        deps.foreground = &scope.read(appForegroundProvider);
        deps.clock = scope.share(clockProvider);
        auto controller = std::make_shared<ColleaguePresenceController>(std::move(deps));
        scope.read(colleaguePresenceFramesProvider).attach(controller.get());
        return controller;
    },
    Lifetime::DisposeWhenUnused};

} // namespace vq
