/*
 * Backs the voicemail page in QML: it turns the states of several controllers into display values
 * and passes the user's actions back to them. Most getters compute afresh from those states, and
 * one changed signal tells QML to read them again. Inputs arrive once, in m_in; until then getters
 * return empty or loading values and actions do nothing. Loads run at the start, on a timer, on a
 * new session and when a message is asked into focus. What the model keeps itself is chiefly
 * m_opened, the id of the message whose panel is shown.
 */
#include "features/voicemail/voicemail_screen.h"

#include "app/router/app_routes.h"
#include "app/text/messages.h"
#include "app/text/phone_number_format.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/platform_capabilities.h"
#include "core/ui_thread.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/chat_actions.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/phone/phone_controller.h"
#include "features/voicemail/voicemail_format.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

VoicemailScreenModel::VoicemailScreenModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

VoicemailScreenModel::~VoicemailScreenModel()
{
    // The timer's callback captures this, so it must not fire once the model is gone.
    if (m_timer && m_in)
        m_in->clock->cancel(*m_timer);
}

void VoicemailScreenModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Inputs that were set beforehand are kept. A second setInputs would also connect every signal
    // twice.
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

VoicemailScreenModel::Inputs VoicemailScreenModel::inputsOf(Scope &scope)
{
    // ChatActions is looked up at each use instead of here, so the scope must outlive the model.
    // The clock is shared because the destructor still needs it to cancel the timer.
    return Inputs{
        scope.read(voicemailProvider),
        scope.read(voicemailPlaybackProvider),
        scope.read(voicemailFocusProvider),
        scope.read(phoneControllerProvider),
        scope.read(authControllerProvider),
        scope.read(collaborationProvider),
        [&scope]() -> ChatActions & { return scope.read(chatActionsProvider); },
        scope.read(textsProvider),
        scope.share(clockProvider),
        scope.read(platformCapabilitiesProvider).isDesktop(),
    };
}

void VoicemailScreenModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(&m_in->voicemail, &VoicemailController::stateChanged, this, &VoicemailScreenModel::changed);
    connect(&m_in->playback, &VoicemailPlaybackController::stateChanged, this, &VoicemailScreenModel::changed);
    connect(&m_in->phone, &PhoneController::stateChanged, this, &VoicemailScreenModel::changed);
    connect(&m_in->auth, &AuthController::stateChanged, this, &VoicemailScreenModel::changed);
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &VoicemailScreenModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &VoicemailScreenModel::changed);
    // A session that arrives (the sign-in restored after the page was built) is read at once.
    connect(&m_in->voicemail, &VoicemailController::sessionChanged, this, &VoicemailScreenModel::reload);
    // A focus change that leaves no id asks for nothing, so it does not cause a load.
    connect(&m_in->focus, &VoicemailFocus::changed, this, [this] {
        if (m_in->focus.id())
            reload();
    });
    // The first load runs once the page is built.
    QMetaObject::invokeMethod(this, &VoicemailScreenModel::reload, Qt::QueuedConnection);
    if (m_in->poll)
        schedule();
}

// Each timer fires once and then arms the next. The handle is cleared first, so that the
// destructor never cancels a timer that has already fired. The next interval counts from the
// firing, not from the end of the load.
void VoicemailScreenModel::schedule()
{
    m_timer = m_in->clock->schedule(reloadInterval, [this] {
        m_timer.reset();
        reload();
        schedule();
    });
}

void VoicemailScreenModel::reload() { runDetached(load(), "Reading voicemail"); }

Task<> VoicemailScreenModel::load()
{
    if (!m_in)
        co_return;
    // The focus id is taken after the load, so a message that has only just arrived can be found
    // in the fresh list.
    co_await m_tasks(m_in->voicemail.load());
    // Then the message asked into focus, when the list has it.
    const auto id = m_in->focus.take();
    if (!id || !m_in->voicemail.state().list)
        co_return;
    for (const VoicemailMessage &message : m_in->voicemail.state().list->items) {
        if (message.id == *id) {
            // openedMessage searches the visible messages alone. With another mailbox selected,
            // the message would be opened but its panel would stay empty, so the filter is lifted
            // first.
            m_in->voicemail.selectMailbox(std::nullopt);
            setOpened(*id);
        }
    }
}

// Reads m_in without a check: callers must know that the inputs are set.
const AppLocalizations &VoicemailScreenModel::l10n() const { return m_in->texts.l10n()->l10n(); }

bool VoicemailScreenModel::offline() const
{
    return m_in && m_in->voicemail.state().problem == VoicemailProblem::offline;
}

// Needs m_in as well. Empty when nobody is signed in.
QString VoicemailScreenModel::ownNumber() const
{
    const auto *in = std::get_if<AuthSignedIn>(&m_in->auth.state());
    return in ? in->identity.primaryNumber : QString();
}

QString VoicemailScreenModel::shows() const
{
    if (!m_in)
        return QStringLiteral("loading");
    const VoicemailState &state = m_in->voicemail.state();
    // The list wins over a problem: when a refresh fails, the messages already read stay on the
    // page, and the failure block is for a page that has none.
    if (state.list)
        return QStringLiteral("list");
    return state.problem ? QStringLiteral("failure") : QStringLiteral("loading");
}

QVariantMap VoicemailScreenModel::failureBlock() const
{
    if (!m_in || !m_in->voicemail.state().problem)
        return {};
    const VoicemailProblem problem = *m_in->voicemail.state().problem;
    // Trying again would not change missing access, so this block offers no retry, unlike the one
    // below.
    if (problem == VoicemailProblem::noAccess)
        return {{QStringLiteral("icon"), QStringLiteral("lock")},
                {QStringLiteral("title"), l10n().text(u"voicemailNoAccessTitle")},
                {QStringLiteral("body"), l10n().text(u"voicemailNoAccessBody")},
                {QStringLiteral("retry"), false}};
    return {{QStringLiteral("icon"),
             problem == VoicemailProblem::offline ? QStringLiteral("wifi-off") : QStringLiteral("voicemail")},
            {QStringLiteral("title"), l10n().text(u"voicemailFailedTitle")},
            {QStringLiteral("body"), l10n().text(u"voicemailFailedBody")},
            {QStringLiteral("retry"), true}};
}

QVariantList VoicemailScreenModel::chips() const
{
    QVariantList out;
    // With fewer than two mailboxes there is nothing to choose between, so no chips are shown.
    if (!m_in || !m_in->voicemail.state().list || m_in->voicemail.state().list->mailboxes.size() < 2)
        return out;
    const VoicemailState &state = m_in->voicemail.state();
    auto chip = [&](const QString &value, const QString &label, int count) {
        return QVariantMap{{QStringLiteral("value"), value},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("count"), count},
                           {QStringLiteral("countLabel"), voicemailUnreadText(l10n(), count)}};
    };
    // The empty value stands for all mailboxes; selectMailbox turns it back into no filter, and
    // selectedMailbox returns it when none is set.
    out.append(chip(QString(), l10n().text(u"voicemailAll"), state.unread()));
    for (const VoicemailMailbox &box : state.list->mailboxes)
        out.append(chip(box.id, voicemailMailboxChip(l10n(), box), state.unreadIn(box.id)));
    return out;
}

QString VoicemailScreenModel::selectedMailbox() const
{
    return m_in ? m_in->voicemail.state().mailboxId.value_or(QString()) : QString();
}

QVariantMap VoicemailScreenModel::contentBanner() const
{
    if (!m_in || !m_in->voicemail.state().list || !m_in->voicemail.state().list->contentFrom)
        return {};
    // Shown in the device's local time: 14:07 on 5 March reads "5 Mar, 14:07" in English.
    const QString moment = formatPattern(l10n().localeName(), u"d MMM, HH:mm",
                                         toDateTime(*m_in->voicemail.state().list->contentFrom).toLocalTime());
    const auto *in = std::get_if<AuthSignedIn>(&m_in->auth.state());
    // True just for a signed-in device whose content confirmation is none. Without a sign-in or a
    // device the plain notice below is used.
    const bool none =
        in && in->identity.device && in->identity.device->contentConfirmation == ContentConfirmation::none;
    if (none)
        return {{QStringLiteral("warning"), true},
                {QStringLiteral("title"), l10n().deviceText(u"contentConfirmNoneTitle", m_in->desktop)},
                {QStringLiteral("body"),
                 l10n().deviceText(u"contentConfirmNoneBody", m_in->desktop, {{QStringLiteral("date"), moment}})}};
    return {{QStringLiteral("warning"), false},
            {QStringLiteral("title"), QString()},
            {QStringLiteral("body"), l10n().text(u"voicemailContentFrom", {{QStringLiteral("moment"), moment}})}};
}

QString VoicemailScreenModel::offlineBanner() const
{
    // Shown along with an older list; without a list, failureBlock covers being offline.
    return offline() && m_in->voicemail.state().list ? l10n().text(u"voicemailOffline") : QString();
}

QStringList VoicemailScreenModel::notices() const
{
    QStringList out;
    if (!m_in || !m_in->voicemail.state().list)
        return out;
    const VoicemailState &state = m_in->voicemail.state();
    // An unreadable mailbox does not hide the others: each one adds its own notice, and a failed
    // action adds one more at the end.
    for (const VoicemailMailbox &box : state.list->mailboxes) {
        if (box.unavailable)
            out << l10n().text(u"voicemailMailboxUnreadable",
                               {{QStringLiteral("label"), voicemailMailboxChip(l10n(), box)}});
    }
    if (state.actionFailed)
        out << l10n().text(u"voicemailActionFailed");
    return out;
}

QString VoicemailScreenModel::content() const
{
    if (!m_in || !m_in->voicemail.state().list)
        return {};
    // Tested before the messages, since having no mailbox calls for another text than having no
    // messages. "empty" also covers a selected mailbox in which nothing is visible.
    if (m_in->voicemail.state().list->mailboxes.isEmpty())
        return QStringLiteral("noMailbox");
    return m_in->voicemail.state().visible().isEmpty() ? QStringLiteral("empty") : QStringLiteral("messages");
}

QString VoicemailScreenModel::emptyTitle() const
{
    // content returns "noMailbox" only when the inputs are set, so l10n can be used here without
    // another check.
    if (content() == QLatin1String("noMailbox"))
        return l10n().text(u"voicemailNoMailboxTitle", {{QStringLiteral("number"), ownNumber()}});
    return m_in ? l10n().text(u"voicemailEmptyTitle") : QString();
}

QString VoicemailScreenModel::emptyBody() const
{
    if (content() == QLatin1String("noMailbox"))
        return l10n().text(u"voicemailNoMailboxBody");
    return m_in ? l10n().text(u"voicemailEmptyBody", {{QStringLiteral("number"), ownNumber()}}) : QString();
}

QString VoicemailScreenModel::headerTitle() const
{
    if (!m_in || !m_in->voicemail.state().list)
        return {};
    const VoicemailState &state = m_in->voicemail.state();
    // Stays empty when all mailboxes are shown, and also when the selected one is no longer in the
    // list; the title is then made without a mailbox.
    std::optional<VoicemailMailbox> selected;
    for (const VoicemailMailbox &box : state.list->mailboxes) {
        if (state.mailboxId == box.id && !selected)
            selected = box;
    }
    return voicemailMailboxTitle(l10n(), selected);
}

int VoicemailScreenModel::headerCount() const { return m_in ? int(m_in->voicemail.state().visible().size()) : 0; }

QVariantList VoicemailScreenModel::rows() const
{
    QVariantList out;
    if (!m_in || !m_in->voicemail.state().list)
        return out;
    const VoicemailState &state = m_in->voicemail.state();
    // The mailbox is named in a row just when messages of several mailboxes are mixed. With one
    // selected, or only one to read, it would be the same in every row.
    const bool chipsInRows = !state.mailboxId && state.list->mailboxes.size() > 1;
    // Read once, so that all rows are dated against the same moment.
    const QDateTime now = m_in->clock->now();
    for (const VoicemailMessage &message : state.visible()) {
        QStringList second{voicemailCallerNumber(l10n(), message),
                           formatVoicemailClock(std::chrono::seconds(message.durationSeconds))};
        if (chipsInRows) {
            for (const VoicemailMailbox &box : state.list->mailboxes) {
                if (box.id == message.mailboxId) {
                    second << voicemailMailboxChip(l10n(), box);
                    break;
                }
            }
        }
        const QString caller = voicemailCaller(l10n(), message);
        const QString when = voicemailWhen(l10n(), toDateTime(message.createdAt), now);
        // Joins the row into one text: caller, number, duration, mailbox if shown, time, and the
        // not-heard note if it applies.
        QStringList label{caller, second.join(QStringLiteral(", ")), when};
        if (!message.heard)
            label << l10n().text(u"voicemailNotHeard");
        out.append(QVariantMap{{QStringLiteral("id"), message.id},
                               {QStringLiteral("caller"), caller},
                               {QStringLiteral("avatarName"), message.callerName.value_or(QString())},
                               {QStringLiteral("when"), when},
                               {QStringLiteral("second"), second.join(QStringLiteral(", "))},
                               {QStringLiteral("unheard"), !message.heard},
                               {QStringLiteral("open"), message.id == m_opened},
                               {QStringLiteral("label"), label.join(QStringLiteral(", "))}});
    }
    return out;
}

// An empty id closes the panel. Setting the same id again emits nothing.
void VoicemailScreenModel::setOpened(const QString &id)
{
    if (id == m_opened)
        return;
    m_opened = id;
    Q_EMIT changed();
}

// Looks the id up on each call instead of storing the message, so a reload shows its latest
// values. If the message is deleted or filtered out, the result is empty although m_opened still
// holds the id. The returned copy stays valid when the controller's state changes.
std::optional<VoicemailMessage> VoicemailScreenModel::openedMessage() const
{
    if (!m_in || m_opened.isEmpty())
        return std::nullopt;
    for (const VoicemailMessage &message : m_in->voicemail.state().visible()) {
        if (message.id == m_opened)
            return message;
    }
    return std::nullopt;
}

std::optional<Person> VoicemailScreenModel::chatPerson(const VoicemailMessage &message) const
{
    const CollaborationState &collaboration = m_in->collaboration.state();
    // The order matters: status is read after chatEnabled has passed. The accepted notice must be
    // at least the current one, so with version 3 in force an acceptance of version 2 does not
    // count.
    const bool chatUsable = collaboration.chatEnabled() && collaboration.status->actor
        && collaboration.acceptedNoticeVersion >= collaboration.status->notice.version;
    // A number of up to six characters is looked up among the chat people; one of seven is not.
    // The people are asked for after these checks, so ChatActions is not needed while chat is
    // unusable.
    if (!message.callerNumber || message.callerNumber->size() > 6 || !chatUsable)
        return std::nullopt;
    for (const Person &person : m_in->chat().people()) {
        if (person.subscriberNumber == *message.callerNumber)
            return person;
    }
    return std::nullopt;
}

QVariantMap VoicemailScreenModel::panel() const
{
    const auto message = openedMessage();
    if (!message)
        return {};
    const VoicemailPlayerState &player = m_in->playback.state();
    // The player may be busy with another message. This panel then shows position zero, cannot
    // seek and reports neither loading nor failure.
    const bool current = player.messageId == message->id;
    const bool loading = current && player.phase == VoicemailPlayback::loading;
    const qint64 duration = message->durationSeconds * 1000;
    // Player reports may run past the duration, which is known in whole seconds: with a duration
    // of 12, a report of 12300 ms is shown as 12000.
    const qint64 position = current ? std::clamp<qint64>(player.position.count(), 0, duration) : 0;
    const bool actions = !offline() && message->actionsAvailable;
    // The duration is at least 1, so a message of zero seconds still gives the seek bar a range.
    // Times are passed as double, the number type of QML's JavaScript.
    return {
        {QStringLiteral("playing"), player.playing(message->id)},
        {QStringLiteral("loading"), loading},
        {QStringLiteral("playTip"), l10n().text(player.playing(message->id) ? u"voicemailPause" : u"voicemailPlay")},
        {QStringLiteral("canPlay"), !offline() && !loading},
        {QStringLiteral("canSeek"), current && !offline()},
        {QStringLiteral("position"), double(position)},
        {QStringLiteral("duration"), double(std::max<qint64>(duration, 1))},
        {QStringLiteral("positionText"), formatVoicemailClock(std::chrono::milliseconds(position))},
        {QStringLiteral("durationText"), formatVoicemailClock(std::chrono::seconds(message->durationSeconds))},
        {QStringLiteral("rateText"), l10n().text(player.rate == 1.0 ? u"voicemailRateNormal" : u"voicemailRateFast")},
        {QStringLiteral("failed"),
         current && player.phase == VoicemailPlayback::failed ? l10n().text(u"voicemailPlayFailed") : QString()},
        {QStringLiteral("canCallBack"), message->callerNumber && !message->callerNumber->isEmpty()},
        {QStringLiteral("canWrite"), chatPerson(*message).has_value()},
        {QStringLiteral("canMarkUnheard"), actions && message->heard},
        {QStringLiteral("canDelete"), actions}};
}

void VoicemailScreenModel::selectMailbox(const QString &id)
{
    if (!m_in)
        return;
    // The panel is closed first, since the opened message may not belong to the mailbox now
    // chosen.
    setOpened(QString());
    m_in->voicemail.selectMailbox(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void VoicemailScreenModel::toggle()
{
    // openedMessage is empty without inputs, so this test also covers m_in; the same holds for the
    // actions below that begin with it.
    if (const auto message = openedMessage(); message && !offline())
        runDetached(m_in->playback.toggle(*message), "Playing a voicemail message");
}

void VoicemailScreenModel::seek(double ms)
{
    // QML hands over fractions of a millisecond, which are rounded: 1499.6 becomes 1500. The
    // playback controller ignores the call unless this message is its current one.
    if (const auto message = openedMessage(); message && !offline())
        m_in->playback.seek(*message, std::chrono::milliseconds(qRound64(ms)));
}

void VoicemailScreenModel::toggleRate()
{
    if (m_in)
        m_in->playback.toggleRate();
}

void VoicemailScreenModel::callBack()
{
    const auto message = openedMessage();
    // The same condition as canCallBack in the panel: a hidden number and an empty one both leave
    // nothing to dial.
    if (!message || !message->callerNumber || message->callerNumber->isEmpty())
        return;
    runDetached(m_in->phone.call(*message->callerNumber, message->callerName), "Calling back a voicemail caller");
}

void VoicemailScreenModel::write()
{
    const auto message = openedMessage();
    if (!message)
        return;
    if (const auto person = chatPerson(*message))
        runDetached(openDirect(person->actor.id), "Opening a direct conversation");
}

Task<> VoicemailScreenModel::openDirect(QString personId)
{
    ChatActions &chat = m_in->chat();
    // Exactly one of the two is set after the try block, which is why failure can be read without
    // a check when path is empty. Other exception types are not caught here and leave the
    // coroutine.
    std::optional<QString> path;
    std::optional<ApiException> failure;
    try {
        const Conversation conversation = co_await m_tasks(chat.openDirect(personId));
        path = AppRoutes::conversation(conversation.id);
    } catch (const ApiException &e) {
        failure = e;
    }
    if (path)
        Q_EMIT openConversation(*path);
    else
        Q_EMIT message(chatErrorMessage(l10n(), *failure));
}

void VoicemailScreenModel::markUnheard()
{
    if (const auto message = openedMessage(); message && message->heard && message->actionsAvailable && !offline())
        runDetached(markUnheardNow(*message), "Marking a voicemail message not heard");
}

Task<> VoicemailScreenModel::markUnheardNow(VoicemailMessage message)
{
    // Stopping comes first because playing marks a message heard. It clears the current id, so a
    // start still waiting for its recording returns before it would mark the message heard again.
    m_in->playback.stopIf(message.id);
    co_await m_tasks(m_in->voicemail.setHeard(message, false));
    // setHeard reports a refusal through actionFailed, which notices shows, so the confirmation is
    // left out in that case.
    if (!m_in->voicemail.state().actionFailed)
        Q_EMIT this->message(l10n().text(u"voicemailMarkedUnheard"));
}

void VoicemailScreenModel::remove()
{
    const auto message = openedMessage();
    if (!message || !message->actionsAvailable || offline())
        return;
    // The message was copied above; once the panel is closed, openedMessage no longer finds it.
    setOpened(QString());
    removeMessage(*message);
}

void VoicemailScreenModel::removeMessage(const VoicemailMessage &message)
{
    if (!m_in)
        return;
    // Playback is stopped before the message goes, so a deleted recording does not play on.
    m_in->playback.stopIf(message.id);
    m_in->voicemail.remove(message);
    // The signal carries the id beside the text, because undo needs it to name the message to
    // bring back.
    Q_EMIT deleted(l10n().text(u"voicemailDeleted", {{QStringLiteral("caller"), voicemailCaller(l10n(), message)}}),
                   message.id);
}

void VoicemailScreenModel::undo(const QString &id)
{
    if (m_in)
        m_in->voicemail.undoDelete(id);
}

} // namespace vq
