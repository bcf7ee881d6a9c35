/*
 * Turns the state of one conversation and its calls into timeline rows and header properties for
 * QML, and passes the user's steps on to the controllers. The inputs arrive through
 * componentComplete() or setInputs(); until then body() says "loading" and the timeline has no
 * rows. Changes that affect rows go through schedule() to rebuild(), which fills the timeline,
 * lets afterBuild() handle a jump and the read marks, and then emits changed. The scroll position
 * is shared state: m_atBottom, m_holdTarget and m_anchorKey decide whether the window is trimmed,
 * what is marked read and which floating button shows.
 */
#include "features/chat/conversation/conversation_screen_model.h"

#include "app/router/app_routes.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "app/theme/pbx_colors.h"
#include "core/app_foreground.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/calls/chat_call_texts.h"
#include "features/chat/calls/missed_calls.h"
#include "features/chat/composer/composer_controller.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/find/mentions.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_presence.h"
#include "features/chat/sync/chat_typing.h"
#include "features/chat/timeline/chat_formats.h"
#include "features/history/history_screen.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>
#include <QSet>
#include <QTimer>

namespace vq {

// -- the screen -------------------------------------------------------------------------------------

ConversationScreenModel::ConversationScreenModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

ConversationScreenModel::~ConversationScreenModel()
{
    // The lambda copies the id and the pointer instead of capturing this, because the model is
    // already destroyed when it runs. With the active conversation as context object, the call is
    // dropped if that object goes first.
    if (m_in) {
        // Told after the screen is gone, and only while the active conversation is still this one.
        QMetaObject::invokeMethod(
            &m_in->active, [active = &m_in->active, id = m_id] { active->leave(id); }, Qt::QueuedConnection);
    }
}

// Runs once QML has set the initial properties, so the id is known here. Inputs already given
// through setInputs() are kept, and without an engine or an id the model stays without inputs.
void ConversationScreenModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_in || m_id.isEmpty())
        return;
    setInputs(inputsOf(Scope::of(*engine), m_id));
}

// Both lambdas that use the scope hold it by reference, so the scope must outlive the Inputs built
// here.
ConversationScreenModel::Inputs ConversationScreenModel::inputsOf(Scope &scope, const QString &conversationId)
{
    return Inputs{
        scope.read(chatControllerProvider),
        scope.watch(conversationControllerProvider, conversationId),
        [&scope, conversationId] {
            // Invalidated before it is watched again, so that the watch gives a fresh controller
            // and not the one whose load failed.
            scope.invalidate(conversationControllerProvider, conversationId);
            return scope.watch(conversationControllerProvider, conversationId);
        },
        scope.read(collaborationProvider),
        scope.watch(chatPresenceProvider),
        scope.read(chatTypingProvider),
        scope.read(chatJumpProvider),
        scope.read(activeConversationProvider),
        scope.read(phoneControllerProvider),
        scope.read(appForegroundProvider),
        scope.read(textsProvider),
        scope.share(clockProvider),
        scope.read(platformCapabilitiesProvider),
        scope.watch(conversationCallsProvider, conversationId),
        &scope.read(callsSeenProvider),
        [&scope](const QString &key) -> ComposerController & { return scope.read(composerProvider, key); },
        &scope.read(conversationDesktopHeaderProvider),
    };
}

const Provider<Observable<QString>> conversationDesktopHeaderProvider{
    "conversationDesktopHeaderProvider", [](Scope &) { return std::make_shared<Observable<QString>>(QString()); }};

// The id can only change before the inputs are there. After that the controllers belong to one
// conversation, and a later write is ignored without a signal.
void ConversationScreenModel::setConversationId(const QString &id)
{
    if (m_in || id == m_id)
        return;
    m_id = id;
    Q_EMIT changed();
}

void ConversationScreenModel::setVisibleLocation(const QString &location)
{
    // The location goes into the bubble rows' maps, so a new one needs a rebuild, which also emits
    // changed. Before the inputs arrive it is only stored, and the first rebuild reads it.
    if (location == m_location)
        return;
    m_location = location;
    if (m_in)
        rebuild();
}

void ConversationScreenModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    // The controller's own id wins over one set from QML, so that lookups in the chat state and
    // the loaded messages speak of the same conversation.
    m_id = m_in->conversation->conversationId();
    connectController();
    // Sources that can alter the rows go to schedule(). People, typing and the phone only feed
    // properties computed on reading, so for them changed is enough and no row is built again.
    connect(&m_in->chat, &ChatController::stateChanged, this, &ConversationScreenModel::schedule);
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &ConversationScreenModel::schedule);
    connect(m_in->people.get(), &ChatPresenceController::stateChanged, this, &ConversationScreenModel::changed);
    connect(&m_in->typing, &ChatTypingController::stateChanged, this, &ConversationScreenModel::changed);
    connect(&m_in->phone, &PhoneController::stateChanged, this, &ConversationScreenModel::changed);
    connect(&m_in->foreground, &ObservableBase::changed, this, &ConversationScreenModel::schedule);
    connect(&m_in->texts, &Texts::languageChanged, this, &ConversationScreenModel::schedule);
    connect(&m_in->jump, &ChatJump::changed, this, &ConversationScreenModel::takeJump);
    if (m_in->calls)
        connect(m_in->calls.get(), &ConversationCallsController::stateChanged, this,
                &ConversationScreenModel::schedule);
    // Entered on the next turn of the event loop. With this as context object, a model destroyed
    // before then never enters.
    QMetaObject::invokeMethod(
        this, [this] { m_in->active.enter(m_id); }, Qt::QueuedConnection);
    rebuild();
}

// Kept apart from setInputs() because reload() swaps the controller and has to connect the new
// one, while the other connections stay.
void ConversationScreenModel::connectController()
{
    connect(m_in->conversation.get(), &ConversationController::stateChanged, this, &ConversationScreenModel::schedule);
}

// Several changes in one turn give one rebuild. If rebuild() is called directly in the meantime,
// for example by setAtBottom(), it clears m_scheduled and the queued call finds nothing left to
// do.
void ConversationScreenModel::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_scheduled)
                rebuild();
        },
        Qt::QueuedConnection);
}

// Needs the inputs: m_in is read without a check, so callers test it first or already hold a
// conversation, which exists only with inputs.
const AppLocalizations &ConversationScreenModel::l10n() const { return m_in->texts.l10n()->l10n(); }

std::optional<Conversation> ConversationScreenModel::conversation() const
{
    return m_in ? m_in->chat.state().byId(m_id) : std::nullopt;
}

std::optional<QString> ConversationScreenModel::myActor() const
{
    if (!m_in)
        return std::nullopt;
    const auto &status = m_in->collaboration.state().status;
    if (status && status->actor)
        return status->actor->id;
    return std::nullopt;
}

// Looks the peer up among the people for the current presence. Empty for a group, for a
// conversation without a peer, and when the people do not contain the peer's id.
std::optional<Person> ConversationScreenModel::peer() const
{
    const auto c = conversation();
    if (!c || c->kind == ConversationKind::group || !c->peer)
        return std::nullopt;
    return m_in->people->byId(c->peer->id);
}

QString ConversationScreenModel::timeText(Timestamp moment) const { return timelineLocalTime(l10n(), moment, u"Hm"); }

// Builds all rows from the current state in one pass: messages and outbox become bubbles, the
// calls are merged in, and each row becomes a map for QML. Trimming comes first, since it changes
// the messages read below.
void ConversationScreenModel::rebuild()
{
    if (!m_in)
        return;
    // Lets the oldest messages go first when the window has grown past its bound.
    if (!m_reachingBottom)
        keepBoundedWindow();
    const std::optional<Conversation> c = conversation();
    const std::optional<QString> me = myActor();
    const ConversationState &s = state();
    m_rows = rows(bubbles(s.messages, conversationOutbox(m_in->chat.state().outbox, m_id), me), callsInWindow());
    const AppLocalizations &texts = l10n();
    const bool canReact = !departed();
    const QDateTime now = m_in->clock->now();
    const QString peerName = c ? c->peer.value_or(ActorRef{}).displayName : QString();
    // What every row is drawn with; the day rows and the thread links read today's date.
    m_maps.begin(QVariantList{texts.localeName(), now.toLocalTime().date(), QDate::currentDate(),
                              c && c->kind == ConversationKind::group, me.value_or(QString()), desktop(), canReact,
                              m_location, peerName});
    QList<QVariantMap> maps;
    maps.reserve(m_rows.size());
    for (const TimelineRow &row : std::as_const(m_rows)) {
        if (row.kind == TimelineRow::Kind::day) {
            maps.append(m_maps.map(row, 0, [&] {
                // The label needs a date with a time. Noon stays clear of daylight saving changes,
                // which skip midnight in some time zones.
                return QVariantMap{
                    {QStringLiteral("key"), row.key},
                    {QStringLiteral("kind"), QStringLiteral("day")},
                    {QStringLiteral("label"), formatDayLabel(texts, QDateTime(row.day, QTime(12, 0)), now)}};
            }));
            continue;
        }
        if (row.kind == TimelineRow::Kind::call) {
            maps.append(m_maps.map(row, 0, [&] { return callRowMap(texts, *row.calls, peerName); }));
            continue;
        }
        const bool highlighted = s.anchorSeq && row.bubble.seq == s.anchorSeq;
        // An own row's status line reads whether the peer has read it.
        const bool read = row.bubble.mine && row.showsStatus && readByPeer(row.bubble, c);
        // Two facts a bubble's map depends on are in neither the row nor the list given to
        // begin(), so they go along as bits: 1 for highlighted, 2 for read. A highlighted own row
        // that the peer has read gives 1 | 2 = 3.
        maps.append(m_maps.map(row, (highlighted ? 1 : 0) | (read ? 2 : 0), [&] {
            return bubbleRowMap(texts, row, c, me, desktop(), highlighted, canReact, m_location,
                                timeText(row.bubble.time));
        }));
    }
    m_maps.end();
    m_timeline.setRows(maps);
    // Cleared after the state has been read, so a rebuild that was queued before this point does
    // not run a second time. A change signalled later, from afterBuild() on, queues a new one.
    m_scheduled = false;

    if (m_rows.isEmpty()) {
        m_anchorKey.reset();
    } else {
        const bool anchorFound = m_anchorKey && std::any_of(m_rows.begin(), m_rows.end(), [this](const TimelineRow &r) {
                                     return r.key == *m_anchorKey;
                                 });
        // The anchor is the newest row the user has seen. At the bottom it follows the last row;
        // scrolled up it stays. With rows a, b, c the anchor is c; if the user scrolls up and d
        // arrives, the last row differs from the anchor and floating() gives "new". An anchor
        // whose row has gone moves to the last row.
        if (m_atBottom || !anchorFound)
            m_anchorKey = m_rows.last().key;
    }
    // Runs before changed is emitted, so that QML reads atBottom and floating as a jump has left
    // them.
    afterBuild();
    Q_EMIT changed();
}

void ConversationScreenModel::afterBuild()
{
    const ConversationState &s = state();
    // m_handledJump makes each jump scroll once, however often the rows are rebuilt. While the
    // target has no row yet nothing is recorded, and the next rebuild tries again.
    if (s.anchorSeq && s.anchorSeq != m_handledJump) {
        const auto target = std::find_if(m_rows.begin(), m_rows.end(), [&](const TimelineRow &r) {
            return r.kind == TimelineRow::Kind::bubble && r.bubble.seq == s.anchorSeq;
        });
        if (target != m_rows.end()) {
            m_handledJump = s.anchorSeq;
            // Set before markRead() and markCallsSeen() below, which therefore do nothing while
            // the view goes to a jump's target.
            m_atBottom = false;
            m_holdTarget = true;
            m_anchorKey = target->key;
            // Keeps the key and not the index: rows may be added or removed before the timer
            // fires, and a row that has gone by then causes no scroll.
            QTimer::singleShot(0, this, [this, key = target->key] {
                const int index = m_timeline.indexOfKey(key);
                if (index >= 0)
                    Q_EMIT scrollToRow(index);
            });
        }
    }
    markRead();
    markCallsSeen();
}

// Needs the inputs. Gives no calls while the messages are loading, because the start of the window
// depends on the oldest loaded message.
QList<HistoryCall> ConversationScreenModel::callsInWindow()
{
    if (!m_in->calls)
        return {};
    const ConversationCalls &calls = m_in->calls->state();
    const ConversationState &s = state();
    if (!calls.enabled() || s.loading)
        return {};
    std::optional<Timestamp> oldest;
    if (!s.messages.isEmpty())
        oldest = s.messages.constFirst().createdAt;
    const Timestamp now(std::chrono::milliseconds(m_in->clock->now().toMSecsSinceEpoch()));
    const Timestamp start = callWindowStart(calls.contentFrom, s.hasMore, oldest, now);
    // The calls are ordered newest first, so the last one is the oldest loaded. If the window
    // starts at 09:00 and that call began at 11:00, older pages are requested; their arrival
    // changes the calls' state and leads back here through schedule(). An empty list requests
    // nothing. The request is queued because this runs in the middle of a rebuild.
    if (!calls.complete && !calls.calls.isEmpty() && calls.calls.constLast().startedAt > start) {
        QMetaObject::invokeMethod(
            this, [this, start] { runDetached(m_in->calls->reachBack(start), "Reading older calls"); },
            Qt::QueuedConnection);
    }
    return calls.from(start);
}

// Records calls as seen only while the newest rows are shown and the app is in the foreground.
// Both conditions are tested again on each rebuild, and a change of the foreground schedules one.
void ConversationScreenModel::markCallsSeen()
{
    if (!m_in->calls || !m_in->seen || !m_atBottom || !m_in->foreground.value())
        return;
    const QList<HistoryCall> &calls = m_in->calls->state().calls;
    if (calls.isEmpty())
        return;
    const Timestamp newest = calls.constFirst().startedAt;
    if (m_lastCallsSeen == newest)
        return;
    // Stored before the timer fires, so that further rebuilds in the same turn do not report the
    // same call again.
    m_lastCallsSeen = newest;
    // A missed call after the server's read time (any, without one) moves that read time.
    const std::optional<Conversation> c = conversation();
    const bool hasReadAt = c && c->readAt;
    const Timestamp readAt = hasReadAt ? *c->readAt : Timestamp{};
    bool missed = false;
    // With a read time of 10:00, a missed call at 10:05 marks the calls read on the server, while
    // one at 09:50 is only recorded as seen.
    for (const HistoryCall &call : calls)
        missed = missed || (call.missed() && (!hasReadAt || call.startedAt > readAt));
    QTimer::singleShot(0, this, [this, newest, missed] {
        runDetached(m_in->seen->seen(m_id, newest), "Recording calls seen");
        if (missed)
            runDetached(m_in->chat.markCallsRead(m_id), "Marking calls read");
    });
}

std::optional<CallGroup> ConversationScreenModel::callGroup(const QString &rowKey) const
{
    for (const TimelineRow &row : m_rows) {
        if (row.kind == TimelineRow::Kind::call && row.key == rowKey)
            return row.calls;
    }
    return std::nullopt;
}

bool ConversationScreenModel::canDial() const { return m_in && m_in->phone.state().canDial(); }

// Dials the counterparty of the group's latest call. Nothing happens when the row is unknown or
// that call has no counterparty; without a known peer the name is passed empty.
void ConversationScreenModel::callBack(const QString &rowKey)
{
    const std::optional<CallGroup> group = callGroup(rowKey);
    if (!m_in || !group || group->latest().counterparty.isEmpty())
        return;
    const std::optional<Conversation> c = conversation();
    const QString name = c && c->peer ? c->peer->displayName : QString();
    runDetached(m_in->phone.call(group->latest().counterparty, name), "Calling back from a conversation");
}

QVariant ConversationScreenModel::callDetail(const QString &rowKey) const
{
    const std::optional<CallGroup> group = callGroup(rowKey);
    if (!m_in || !group || !m_in->calls)
        return {};
    const std::optional<Conversation> c = conversation();
    const QString name = c && c->peer ? c->peer->displayName : QString();
    const HistoryCall shown = group->latest().withName(name);
    QList<HistoryCall> others;
    // Goes through all loaded calls, not only those in the timeline's window. Only the shown call
    // is left out, so the other calls of the same row stay in: for a row with calls at 09:00 and
    // 09:05, the later is shown and the earlier is listed.
    for (const HistoryCall &call : m_in->calls->state().calls) {
        if (call.id != shown.id)
            others << call.withName(name);
    }
    if (!desktop())
        return QVariant(callDetailExtra(shown, others));
    QVariantList earlier;
    for (const HistoryCall &call : std::as_const(others)) {
        // Strictly before, so a different call that began at the same moment as the shown one is
        // not listed.
        if (call.startedAt < shown.startedAt)
            earlier << call.toJson().toVariantMap();
    }
    return QVariant(
        QVariantMap{{QStringLiteral("call"), shown.toJson().toVariantMap()}, {QStringLiteral("earlier"), earlier}});
}

void ConversationScreenModel::markRead()
{
    const ConversationState &s = state();
    // With hasNewer the last loaded message is not the newest of the conversation, so nothing is
    // marked until the window reaches the end.
    if (s.hasNewer || !m_atBottom || s.messages.isEmpty() || !m_in->foreground.value())
        return;
    const qint64 seq = s.messages.last().seq;
    if (m_lastMarked == seq)
        return;
    // Stored at once and not in the timer, so that several rebuilds before it fires send one mark
    // per last message.
    m_lastMarked = seq;
    QTimer::singleShot(0, this,
                       [this, seq] { runDetached(m_in->chat.markRead(m_id, seq), "Marking a conversation read"); });
}

void ConversationScreenModel::takeJump()
{
    const std::optional<qint64> seq = m_in->jump.take(m_id);
    if (!seq)
        return;
    // Forgotten so that a second jump to the same message scrolls again. The scroll itself happens
    // in afterBuild(), once the state carries the anchor and its row exists.
    m_handledJump.reset();
    runDetached(m_in->conversation->loadAround(*seq), "Opening a conversation at a message");
}

// The order of the checks decides. A conversation that is gone hides its rows, while existing rows
// stay visible during a load or after a failure. A conversation missing from the chat state counts
// as gone only once that state has loaded.
QString ConversationScreenModel::body() const
{
    if (!m_in)
        return QStringLiteral("loading");
    const ConversationState &s = state();
    if (s.gone || (m_in->chat.state().loaded && !known()))
        return QStringLiteral("gone");
    if (!m_rows.isEmpty())
        return QStringLiteral("rows");
    if (s.loading)
        return QStringLiteral("loading");
    if (s.failed)
        return QStringLiteral("failed");
    return QStringLiteral("empty");
}

QString ConversationScreenModel::failureText() const
{
    if (!m_in)
        return {};
    return l10n().text(m_in->chat.state().link == ChatLink::offline ? u"chatMessagesOffline" : u"chatMessagesFailed");
}

QString ConversationScreenModel::emptyBody() const
{
    if (!m_in)
        return {};
    const auto c = conversation();
    if (c && c->kind == ConversationKind::group)
        return l10n().text(u"chatWriteFirstGroup");
    return l10n().text(u"chatWriteFirst", {{QStringLiteral("name"), c ? c->displayName() : QString()}});
}

QString ConversationScreenModel::title() const
{
    const auto c = conversation();
    return c ? c->displayName() : QString();
}

// For a group the number of members. Otherwise the peer's number label and presence, joined by a
// comma: the label 204 and a presence labelled Busy give "204, busy". In a read-only conversation
// the inactive notice takes the place of the presence.
QString ConversationScreenModel::subtitle() const
{
    const auto c = conversation();
    if (!c)
        return {};
    if (c->kind == ConversationKind::group)
        return l10n().plural(u"teamPeopleCount", c->members);
    QStringList parts;
    if (c->peer && c->peer->numberLabel && !c->peer->numberLabel->isEmpty())
        parts << *c->peer->numberLabel;
    if (departed()) {
        parts << l10n().text(u"chatAccountInactive");
    } else if (const auto person = peer(); person && person->presence != TeamPresence::unknown) {
        // Only the label of the style is used, so the choice of the light colour set has no effect
        // on the text.
        parts << presenceStyle(l10n(), PbxColorSet::light(), person->presence).label.toLower();
    }
    return parts.join(QStringLiteral(", "));
}

bool ConversationScreenModel::group() const
{
    const auto c = conversation();
    return c && c->kind == ConversationKind::group;
}

QString ConversationScreenModel::presence() const
{
    const auto person = peer();
    return person ? presenceName(person->presence) : QString();
}

bool ConversationScreenModel::departed() const
{
    const auto c = conversation();
    return c && c->readOnly();
}

bool ConversationScreenModel::showsCall() const
{
    const auto c = conversation();
    return c && callNumberOf(*c, peer()).has_value();
}

// showsCall() is true only with inputs, so it has to come first; it guards the access to m_in
// after it.
bool ConversationScreenModel::canCall() const { return showsCall() && m_in->phone.canDial(); }

QString ConversationScreenModel::callTooltip() const
{
    return m_in ? l10n().text(u"chatCallPerson", {{QStringLiteral("name"), title()}}) : QString();
}

QString ConversationScreenModel::desktopHeader() const
{
    return m_in && m_in->desktopHeader && desktop() ? m_in->desktopHeader->value() : QString();
}

QString ConversationScreenModel::typingText() const
{
    if (!m_in || state().gone)
        return {};
    // The vq:: is needed, because inside the class the plain name finds this method and not the
    // free function.
    return vq::typingText(l10n(), typersOf(m_in->typing.state(), m_id));
}

bool ConversationScreenModel::loadingOlder() const { return m_in && state().loadingOlder; }

bool ConversationScreenModel::hasNewer() const { return m_in && state().hasNewer; }

// A conversation left open keeps a bounded window while the user reads its newest rows: past a page
// more than it, the oldest are let go (scrolling up brings them back).
bool ConversationScreenModel::keepBoundedWindow()
{
    // Trims only past three pages and then back to two, so not every new message cuts the list.
    // With a page of 50, 150 messages stay as they are and 151 are cut to 100. The checks come
    // before keepNewest(), which runs only if they all hold.
    return m_atBottom && !m_holdTarget && state().messages.size() > keptRows + ConversationController::pageSize
        && m_in->conversation->keepNewest(keptRows);
}

void ConversationScreenModel::setAtBottom(bool atBottom)
{
    // While a jump's target is held, a report of being at the bottom is ignored; otherwise a
    // target near the end would turn into following the newest rows. Leaving the bottom is
    // accepted at any time.
    if (atBottom == m_atBottom || (atBottom && m_holdTarget))
        return;
    m_atBottom = atBottom;
    if (atBottom) {
        // Without an anchor the rebuild below takes the last row as seen, and the "new" button
        // goes away.
        m_anchorKey.reset();
        // The window is cut once the view shows its newest rows, never under the rows on screen.
        m_reachingBottom = true;
        // The rebuild at the end of this method runs before this timer and skips trimming because
        // of m_reachingBottom. The timer then scrolls first and trims afterwards, unless the view
        // has left the bottom again by then.
        QTimer::singleShot(0, this, [this] {
            m_reachingBottom = false;
            if (m_atBottom) {
                Q_EMIT scrollToBottom();
                if (m_in)
                    keepBoundedWindow();
            }
        });
    }
    if (m_in)
        rebuild();
}

// A window that does not reach the newest messages takes precedence: then "latest" is offered even
// if new rows lie below the anchor.
QString ConversationScreenModel::floating() const
{
    if (!m_in)
        return {};
    if (state().hasNewer)
        return QStringLiteral("latest");
    const bool newBelow = m_anchorKey && !m_rows.isEmpty() && m_rows.last().key != *m_anchorKey;
    return !m_atBottom && newBelow ? QStringLiteral("new") : QString();
}

void ConversationScreenModel::loadOlder()
{
    // After the scroll event that asks for it, so that the list does not change while it scrolls.
    QTimer::singleShot(0, this, [this] {
        if (m_in)
            runDetached(m_in->conversation->loadOlder(), "Loading older messages");
    });
}

void ConversationScreenModel::userScrolled() { m_holdTarget = false; }

void ConversationScreenModel::goToBottom()
{
    // Cleared first, since setAtBottom(true) returns early while a target is held.
    m_holdTarget = false;
    setAtBottom(true);
}

void ConversationScreenModel::goToLatest()
{
    if (!m_in)
        return;
    m_handledJump.reset();
    runDetached(m_in->conversation->returnToLatest(), "Returning to the latest messages");
    goToBottom();
}

void ConversationScreenModel::reload()
{
    if (!m_in)
        return;
    // Cut before the controller is replaced, so that the old one, if something else keeps it
    // alive, no longer schedules rebuilds here.
    disconnect(m_in->conversation.get(), nullptr, this, nullptr);
    m_in->conversation = m_in->reload();
    connectController();
    rebuild();
}

void ConversationScreenModel::retrySend(const QString &clientMessageId)
{
    if (m_in)
        runDetached(m_in->chat.retry(clientMessageId), "Sending a message again");
}

// Searches only the loaded window and returns a copy, so the result stays valid when the messages
// change. Needs the inputs.
std::optional<Message> ConversationScreenModel::messageById(const QString &id) const
{
    for (const Message &m : state().messages) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

void ConversationScreenModel::toggleReaction(const QString &messageId, int kind)
{
    // The kind comes from QML as a plain int, so its range is checked before the cast to the enum.
    // A read-only conversation takes no reactions.
    if (!m_in || departed() || kind < int(ReactionKind::agree) || kind > int(ReactionKind::question))
        return;
    if (const auto m = messageById(messageId))
        runDetached(toggleReactionNow(*m, ReactionKind(kind)), "Changing a reaction");
}

// The message is taken by value: the coroutine can still be waiting after toggleReaction() has
// returned and its local copy is gone.
Task<> ConversationScreenModel::toggleReactionNow(Message message, ReactionKind kind)
{
    Task<std::optional<QString>> toggling = toggleReactionReported(actionHost(), std::move(message), kind);
    const std::optional<QString> failure = co_await m_tasks(std::move(toggling));
    // The parameter named message hides the signal of the same name, so this-> is needed to reach
    // the signal.
    if (failure)
        Q_EMIT this->message(*failure);
}

// The result points into m_in, so callers make sure that the inputs exist.
MessageActionHost ConversationScreenModel::actionHost() const
{
    return MessageActionHost{&m_in->chat, m_in->composer, &m_in->texts, m_in->clock, m_in->platform};
}

// The pointer leads into m_rows and is valid only until the next rebuild, which replaces that
// list. Use it at once or copy the bubble.
const Bubble *ConversationScreenModel::bubbleByKey(const QString &rowKey) const
{
    for (const TimelineRow &row : m_rows) {
        if (row.kind == TimelineRow::Kind::bubble && row.key == rowKey)
            return &row.bubble;
    }
    return nullptr;
}

QVariantMap ConversationScreenModel::actionsFor(const QString &rowKey, bool anchored) const
{
    const Bubble *bubble = m_in ? bubbleByKey(rowKey) : nullptr;
    if (!bubble)
        return {};
    return messageActionsOffer(actionHost(), *bubble, myActor(), !departed(), true, anchored);
}

void ConversationScreenModel::runAction(const QString &rowKey, int choice)
{
    const Bubble *bubble = m_in ? bubbleByKey(rowKey) : nullptr;
    if (!bubble)
        return;
    // Forwarding and opening a thread leave as signals for QML to act on; other choices go to
    // runActionNow(). A bubble without a message does nothing for either, and a deleted one cannot
    // be forwarded.
    if (choice == int(BubbleAction::forward)) {
        if (bubble->message && !bubble->deleted)
            Q_EMIT forwardMessage(QVariant::fromValue(*bubble->message));
        return;
    }
    if (choice == int(BubbleAction::thread)) {
        if (bubble->message)
            openThread(bubble->message->id);
        return;
    }
    // Values from reactionChoiceBase up are reactions. The conversation may have become read-only
    // since the actions were offered, so this is checked again here.
    if (choice >= reactionChoiceBase && departed())
        return;
    runDetached(runActionNow(*bubble, choice), "Acting on a message");
}

// Takes its own copy of the bubble, because a rebuild during the wait replaces the row it came
// from.
Task<> ConversationScreenModel::runActionNow(Bubble bubble, int choice)
{
    Task<std::optional<QString>> running = runMessageAction(actionHost(), std::move(bubble), choice, m_id);
    const std::optional<QString> snack = co_await m_tasks(std::move(running));
    if (snack)
        Q_EMIT message(*snack);
}

void ConversationScreenModel::openThread(const QString &messageId)
{
    if (!m_in)
        return;
    // A reply opens the thread of its root, and a message without a root opens its own: a reply r7
    // with the root m2 leads to the thread of m2. A message outside the loaded window opens
    // nothing.
    if (const auto m = messageById(messageId))
        Q_EMIT pushLocation(AppRoutes::thread(m_id, m->threadRootId.value_or(m->id)));
}

void ConversationScreenModel::call()
{
    if (!m_in)
        return;
    const auto c = conversation();
    if (!c)
        return;
    // Uses the same number lookup as showsCall(), so the call goes through exactly when the button
    // has a number to offer; the phone's state is not tested here.
    if (const auto number = callNumberOf(*c, peer()))
        runDetached(m_in->phone.call(*number, title()), "Calling from a conversation");
}

void ConversationScreenModel::openDetails() { Q_EMIT navigate(AppRoutes::conversationDetails(m_id)); }

void ConversationScreenModel::backToConversations() { Q_EMIT navigate(QStringLiteral("/chat")); }

} // namespace vq
