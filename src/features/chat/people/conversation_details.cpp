/*
 * Reads the member list of a chat conversation and combines it with chat, presence, phone and
 * collaboration state into the properties and actions of a details screen. One object per
 * conversation id holds the list and replaces its state as a whole at each step of a read. The
 * model computes its texts and flags on demand from the live controllers, and joins their signals
 * into a single changed signal at which QML reads the properties again. Actions that send a change
 * run as tasks: known failures become text for the screen, and a finished change of members or
 * level reads the list again.
 */
#include "features/chat/people/conversation_details.h"

#include "app/router/app_routes.h"
#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/find/chat_find.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_presence.h"
#include "features/chat/timeline/chat_formats.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

// -- the members --------------------------------------------------------------------------------------

ConversationMembers::ConversationMembers(QString conversationId, Observable<std::shared_ptr<ChatApi>> &api)
    : m_id(std::move(conversationId))
    , m_api(api)
{
    VQ_ASSERT_UI_THREAD();
    connect(&m_api, &ObservableBase::changed, this, &ConversationMembers::refresh);
    refresh();
}

ConversationMembers::~ConversationMembers() = default;

void ConversationMembers::refresh()
{
    // The ticket is taken before the client is checked, so losing the client also moves on to a
    // new ticket, not only the start of another read.
    const RequestTicket read = m_reads.next();
    const std::shared_ptr<ChatApi> api = m_api.value();
    if (!api) {
        // Without a client the state counts as read with no members, so the screen shows an empty
        // list instead of waiting for an answer.
        setState(ConversationMembersState{{}, false, false, true});
        return;
    }
    // The old members and the read flag are carried over, so membersContent() stays "read" during
    // a repeated read and the list does not flicker back to "loading". Clearing the failure lets a
    // retry leave the "failed" display at once.
    setState(ConversationMembersState{m_state.members, true, false, m_state.read});
    runDetached(fetch(api, read), "Reading the members of a conversation");
}

Task<> ConversationMembers::fetch(std::shared_ptr<ChatApi> api, RequestTicket read)
{
    // Starts from the state before the read, so a failure ends the loading but keeps the members
    // and the read flag of an earlier answer. Only an answer replaces the list.
    ConversationMembersState next{m_state.members, false, false, m_state.read};
    try {
        next.members = co_await read(api->members(m_id));
        next.read = true;
    } catch (const ApiException &) {
        next.failed = true;
    }
    setState(std::move(next));
}

// Unchanged states are dropped here, so a refresh() during a running read does not make the screen
// rebuild for nothing.
void ConversationMembers::setState(ConversationMembersState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

const ProviderFamily<ConversationMembers, QString> conversationMembersProvider{
    "conversationMembersProvider", [](Scope &scope, const QString &conversationId) {
        // The client is handed over as an observable and not as a value, because the object itself
        // follows a change of client and outlives it.
        return std::make_shared<ConversationMembers>(conversationId, scope.read(chatApiProvider));
    }};

// -- the details ----------------------------------------------------------------------------------

namespace {

const char *levelKey(NotifyLevel level)
{
    switch (level) {
    case NotifyLevel::all:
        return "chatDetailsLevelAll";
    case NotifyLevel::mentions:
        return "chatDetailsLevelMentions";
    case NotifyLevel::none:
        return "chatDetailsLevelNone";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new level is not handled.
    return "chatDetailsLevelAll";
}

} // namespace

ConversationDetailsModel::ConversationDetailsModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

ConversationDetailsModel::~ConversationDetailsModel() = default;

// The member list and the presence are watched, so they are held for as long as the inputs live;
// the others are only read from the scope.
ConversationDetailsModel::Inputs ConversationDetailsModel::inputsOf(Scope &scope, const QString &conversationId)
{
    return Inputs{
        scope.read(chatControllerProvider),       scope.watch(conversationMembersProvider, conversationId),
        scope.read(collaborationProvider),        scope.watch(chatPresenceProvider),
        scope.read(phoneControllerProvider),      scope.read(textsProvider),
        scope.read(platformCapabilitiesProvider),
    };
}

void ConversationDetailsModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Inputs that were set directly take precedence over those of the engine's scope. The id must
    // be set by now, because the member list is looked up by it.
    if (!engine || m_in || m_id.isEmpty())
        return;
    setInputs(m_id, inputsOf(Scope::of(*engine), m_id));
}

void ConversationDetailsModel::setConversationId(const QString &id)
{
    // Once the inputs are there the id is fixed: the watched member list belongs to that id, and a
    // new one would mix two conversations.
    if (m_in || id == m_id)
        return;
    m_id = id;
    Q_EMIT changed();
}

void ConversationDetailsModel::setInputs(QString conversationId, Inputs inputs)
{
    m_id = std::move(conversationId);
    // Inputs holds references and so cannot be assigned; emplace builds it in place.
    m_in.emplace(std::move(inputs));
    // Taken before the connection below, so the first chat signal is compared with what the screen
    // already shows.
    m_shown = conversation();
    // The chat state changes often; only a change of this conversation is shown.
    connect(&m_in->chat, &ChatController::stateChanged, this, [this] {
        const std::optional<Conversation> now = conversation();
        if (now == m_shown)
            return;
        m_shown = now;
        Q_EMIT changed();
    });
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &ConversationDetailsModel::changed);
    connect(m_in->people.get(), &ChatPresenceController::stateChanged, this, &ConversationDetailsModel::changed);
    connect(&m_in->phone, &PhoneController::stateChanged, this, &ConversationDetailsModel::changed);
    connect(m_in->members.get(), &ConversationMembers::stateChanged, this, &ConversationDetailsModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &ConversationDetailsModel::changed);
    Q_EMIT changed();
}

// Needs the inputs. Callers make sure of them first, mostly by finding a conversation, which there
// is none of without inputs.
const AppLocalizations &ConversationDetailsModel::l10n() const { return m_in->texts.l10n()->l10n(); }

// Gives nothing both for an unknown id and before the inputs are set. A caller that got a
// conversation may therefore use m_in without another check.
std::optional<Conversation> ConversationDetailsModel::conversation() const
{
    return m_in ? m_in->chat.state().byId(m_id) : std::nullopt;
}

std::optional<QString> ConversationDetailsModel::myActor() const
{
    const auto &status = m_in->collaboration.state().status;
    if (status && status->actor)
        return status->actor->id;
    return std::nullopt;
}

// Looks the other person up in the presence directory. The result can be empty for a direct
// conversation too, when the directory does not hold that id, so callers need a fallback from the
// conversation itself.
std::optional<Person> ConversationDetailsModel::peer() const
{
    const auto c = conversation();
    if (!c || c->kind == ConversationKind::group || !c->peer)
        return std::nullopt;
    return m_in->people->byId(c->peer->id);
}

bool ConversationDetailsModel::group() const
{
    const auto c = conversation();
    return c && c->kind == ConversationKind::group;
}

QString ConversationDetailsModel::title() const
{
    const auto c = conversation();
    return c ? c->displayName() : QString();
}

QString ConversationDetailsModel::subtitle() const
{
    const auto c = conversation();
    if (!c)
        return {};
    if (c->kind == ConversationKind::group)
        return peopleCountText(l10n(), c->members);
    // The directory's number goes before the label kept in the conversation, and empty parts are
    // left out so that no stray comma appears. With number 204 and department Sales the result is
    // the number text followed by "204, Sales".
    const std::optional<Person> person = peer();
    QStringList parts;
    QString number;
    if (person && person->subscriberNumber)
        number = *person->subscriberNumber;
    else if (c->peer && c->peer->numberLabel)
        number = *c->peer->numberLabel;
    if (!number.isEmpty())
        parts << l10n().text(u"chatDetailsNumber") + number;
    if (person && person->departmentName && !person->departmentName->isEmpty())
        parts << *person->departmentName;
    return parts.join(QStringLiteral(", "));
}

QString ConversationDetailsModel::presence() const
{
    const auto person = peer();
    return person ? presenceName(person->presence) : QString();
}

bool ConversationDetailsModel::owner() const
{
    const auto c = conversation();
    return c && c->kind == ConversationKind::group && c->role == MemberRole::owner;
}

bool ConversationDetailsModel::showsCall() const
{
    const auto c = conversation();
    return c && callNumberOf(*c, peer()).has_value();
}

// The order matters: showsCall() is true only with inputs set, so the phone is not touched without
// them.
bool ConversationDetailsModel::canCall() const { return showsCall() && m_in->phone.canDial(); }

QString ConversationDetailsModel::notifyLabel() const
{
    const auto c = conversation();
    if (!c)
        return {};
    return l10n().text(u"chatDetailsNotifications") + l10n().text(QString::fromLatin1(levelKey(c->notifyLevel)));
}

bool ConversationDetailsModel::muted() const
{
    const auto c = conversation();
    // "Mentions" counts as muted as well as "none"; an unknown conversation does not.
    return c && c->notifyLevel != NotifyLevel::all;
}

bool ConversationDetailsModel::showsFiles() const
{
    const auto c = conversation();
    // The two branches differ in type, so the result is a temporary optional, which the const
    // reference keeps alive to the end of the method.
    const auto &status = m_in ? m_in->collaboration.state().status : std::nullopt;
    return c && c->kind == ConversationKind::group && c->spaceId && status && status->filesEnabled;
}

QString ConversationDetailsModel::membersContent() const
{
    if (!m_in)
        return QStringLiteral("loading");
    const ConversationMembersState &s = m_in->members->state();
    // Failure is tested first: after a failed repeat the old members are still in the state, but
    // the screen shows the failure and members() gives no rows.
    if (s.failed)
        return QStringLiteral("failed");
    return s.read ? QStringLiteral("read") : QStringLiteral("loading");
}

QString ConversationDetailsModel::membersCount() const
{
    if (membersContent() != QLatin1String("read"))
        return {};
    return peopleCountText(l10n(), m_in->members->state().members.size());
}

QVariantList ConversationDetailsModel::members() const
{
    QVariantList out;
    if (membersContent() != QLatin1String("read"))
        return out;
    const AppLocalizations &texts = l10n();
    const std::optional<QString> me = myActor();
    const bool mayRemove = owner();
    for (const ConversationMember &member : m_in->members->state().members) {
        // Without a known actor no row counts as the user's own.
        const bool you = me && member.actor.id == *me;
        const bool isOwner = member.role == MemberRole::owner;
        const QString name = member.actor.displayName + (you ? texts.text(u"chatDetailsYou") : QString());
        const QString number = member.actor.numberLabel.value_or(QString());
        // The spoken text repeats the row in one phrase: the name, then the number if there is
        // one, then the owner mark, joined by commas.
        QStringList spoken{name};
        if (!number.isEmpty())
            spoken << texts.text(u"chatNumberSpoken", {{QStringLiteral("number"), number}});
        if (isOwner)
            spoken << texts.text(u"chatDetailsOwner");
        out.append(QVariantMap{
            {QStringLiteral("id"), member.actor.id},
            {QStringLiteral("name"), name},
            {QStringLiteral("number"), number},
            {QStringLiteral("you"), you},
            {QStringLiteral("owner"), isOwner},
            {QStringLiteral("removable"), mayRemove && !you},
            {QStringLiteral("removeText"),
             texts.text(u"chatDetailsRemoveTitle", {{QStringLiteral("name"), member.actor.displayName}})},
            {QStringLiteral("accessibleName"), spoken.join(QStringLiteral(", "))},
        });
    }
    return out;
}

// Unlike members(), this does not wait for the "read" content, so the last known ids are still
// given after a failed repeat.
QStringList ConversationDetailsModel::memberIds() const
{
    QStringList out;
    if (m_in) {
        for (const ConversationMember &member : m_in->members->state().members)
            out << member.actor.id;
    }
    return out;
}

QVariantMap ConversationDetailsModel::levelPicker()
{
    const auto c = conversation();
    if (!c)
        return {};
    // chooseLevel() compares with this level and not with the current one, which may change while
    // the picker is open.
    m_offeredLevel = c->notifyLevel;
    const AppLocalizations &texts = l10n();
    QVariantList options;
    for (const NotifyLevel level : {NotifyLevel::all, NotifyLevel::mentions, NotifyLevel::none}) {
        const QString key = QString::fromLatin1(levelKey(level));
        // The key of the detail text is derived from that of the label: "chatDetailsLevelMentions"
        // gives "chatDetailsLevelMentionsDetail". Each level needs both texts.
        options.append(QVariantMap{{QStringLiteral("value"), wireName(level)},
                                   {QStringLiteral("label"), texts.text(key)},
                                   {QStringLiteral("detail"), texts.text(key + QStringLiteral("Detail"))}});
    }
    return {
        {QStringLiteral("title"), texts.text(u"chatDetailsNotifications") + c->displayName()},
        {QStringLiteral("subtitle"), texts.text(u"chatDetailsLevelSubtitle")},
        {QStringLiteral("footnote"),
         c->kind == ConversationKind::group ? texts.text(u"chatDetailsLevelFootnote") : QString()},
        {QStringLiteral("options"), options},
        {QStringLiteral("selected"), wireName(c->notifyLevel)},
    };
}

void ConversationDetailsModel::chooseLevel(const QString &value)
{
    if (!m_in || m_busy)
        return;
    std::optional<NotifyLevel> level;
    // Maps the picker's value back through the same wire names it was built from. An unknown value
    // leaves the level empty and is ignored below.
    for (const NotifyLevel l : {NotifyLevel::all, NotifyLevel::mentions, NotifyLevel::none}) {
        if (wireName(l) == value)
            level = l;
    }
    // If the picker opened at "all" and the level became "mentions" meanwhile, choosing "all"
    // sends nothing, while choosing "mentions" is still sent. Without an earlier levelPicker()
    // nothing was offered, so any known level is sent.
    if (!level || level == m_offeredLevel)
        return;
    runDetached(changeLevel(*level), "Changing the notification level");
}

Task<> ConversationDetailsModel::changeLevel(NotifyLevel level)
{
    // Makes chooseLevel() ignore further choices until this one ends. The failures that
    // runChange() handles come back as an error text and not as an exception, so the flag is
    // cleared after them too.
    m_busy = true;
    Q_EMIT changed();
    Task<> change = m_in->chat.setNotifyLevel(m_id, level);
    co_await runChange(std::move(change));
    m_busy = false;
    Q_EMIT changed();
}

// Takes the task by value, so the coroutine's frame owns it across the wait. Exceptions other than
// the two caught here pass on to the caller.
Task<> ConversationDetailsModel::runChange(Task<> change)
{
    // The text of an earlier failure goes before the new attempt, so an error on the screen
    // belongs to the latest change.
    m_error.clear();
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        co_await m_tasks(std::move(change));
    } catch (const ApiException &) {
        failure = std::current_exception();
    } catch (const ChatNotConnected &) {
        failure = std::current_exception();
    }
    if (failure)
        fail(failure);
    else
        m_in->members->refresh();
}

void ConversationDetailsModel::fail(std::exception_ptr failure)
{
    m_error = chatFailureText(l10n(), failure);
    Q_EMIT changed();
}

QString ConversationDetailsModel::startRename()
{
    const auto c = conversation();
    if (!c)
        return {};
    // If the sheet opens at version 7 and the conversation moves on to 8, renameTo() still sends
    // 7, the version whose name the user saw.
    m_renameVersion = c->version;
    return c->title.value_or(QString());
}

QCoro::QmlTask ConversationDetailsModel::rename(const QString &title) { return renameTo(title); }

// Gives failures back to the sheet and leaves m_error alone. A title of nothing but spaces sends
// nothing and gives the same empty text as a success.
Task<QString> ConversationDetailsModel::renameTo(QString title)
{
    title = title.trimmed();
    const auto c = conversation();
    if (!c || title.isEmpty())
        co_return QString();
    // Without an earlier startRename() the current version is used.
    const qint64 version = m_renameVersion.value_or(c->version);
    std::exception_ptr failure;
    try {
        co_await m_tasks(m_in->chat.rename(m_id, title, version));
    } catch (const ApiException &) {
        failure = std::current_exception();
    } catch (const ChatNotConnected &) {
        failure = std::current_exception();
    } catch (const TaskCanceled &) {
        // The screen went meanwhile: the sheet's answer no longer matters.
        co_return QString();
    }
    if (!failure)
        co_return QString();
    co_return chatFailureText(l10n(), failure);
}

void ConversationDetailsModel::call()
{
    const auto c = conversation();
    // Checked again at the tap, since the line or the conversation may have changed since the row
    // was drawn.
    if (!c || !canCall())
        return;
    if (const auto number = callNumberOf(*c, peer()))
        runDetached(m_in->phone.call(*number, c->displayName()), "Calling from the conversation details");
}

void ConversationDetailsModel::addMember(const QString &actorId)
{
    if (!m_in || actorId.isEmpty())
        return;
    Task<> change = m_in->chat.addMember(m_id, actorId);
    runDetached(runChange(std::move(change)), "Adding a member");
}

void ConversationDetailsModel::removeMember(const QString &actorId)
{
    if (!m_in || actorId.isEmpty())
        return;
    Task<> change = m_in->chat.removeMember(m_id, actorId);
    runDetached(runChange(std::move(change)), "Removing a member");
}

void ConversationDetailsModel::leave()
{
    if (m_in)
        runDetached(leaveGroup(), "Leaving a group");
}

// Does not use runChange(), because after leaving there is no list to read again: success moves to
// the chat list and failure stays here with its text.
Task<> ConversationDetailsModel::leaveGroup()
{
    m_error.clear();
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        co_await m_tasks(m_in->chat.leave(m_id));
    } catch (const ApiException &) {
        failure = std::current_exception();
    } catch (const ChatNotConnected &) {
        failure = std::current_exception();
    }
    if (failure)
        fail(failure);
    else
        Q_EMIT navigate(QStringLiteral("/chat"));
}

void ConversationDetailsModel::retryMembers()
{
    if (m_in)
        m_in->members->refresh();
}

// Needs only the id, so it works even when the conversation is no longer in the chat state.
void ConversationDetailsModel::close() { Q_EMIT navigate(AppRoutes::conversation(m_id)); }

void ConversationDetailsModel::openFiles()
{
    const auto c = conversation();
    if (c && c->spaceId)
        Q_EMIT pushLocation(AppRoutes::folder(*c->spaceId));
}

} // namespace vq
