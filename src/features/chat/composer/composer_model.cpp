// The composer view's model: the field's text in step with the composer, the byte limit, sending and
// saving an edit, and the mention picker with its chips. Its attachments and the voice message recorded
// here are in composer_attachments.cpp.

#include "features/chat/composer/composer_model.h"

#include "app/text/messages.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/api_exception.h"
#include "core/detached_task.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/voice/voice_controllers.h"
#include "features/files/file_pickers.h"
#include "features/files/files_views.h"
#include "features/files/transfers.h"

#include <QQmlEngine>

namespace vq {

ComposerModel::ComposerModel(QObject *parent)
    : QObject(parent)
{
}

ComposerModel::~ComposerModel() = default;

// The initialisers follow the declaration order of Inputs, so a new member has to be added at the
// same place in both. The file pickers are passed as a function and read from the scope only when
// it is called. It captures the scope by reference, so the scope must outlive the model.
ComposerModel::Inputs ComposerModel::inputsOf(Scope &scope, const QString &key)
{
    return Inputs{
        scope.read(composerProvider, key),
        scope.read(chatControllerProvider),
        scope.read(collaborationProvider),
        scope.read(chatApiProvider),
        scope.read(textsProvider),
        scope.read(platformCapabilitiesProvider),
        scope.read(voiceRecordingProvider),
        scope.read(transferControllerProvider),
        [&scope]() -> FilePickers & { return scope.read(filePickersProvider); },
        scope.read(callScreenShownProvider),
        scope.read(composerDesktopAttachDialogProvider),
    };
}

const Provider<Observable<QString>> composerDesktopAttachDialogProvider{
    "composerDesktopAttachDialogProvider", [](Scope &) { return std::make_shared<Observable<QString>>(QString()); }};

// Runs once QML has set the properties, so both ids are known when the key is built: conversation
// "c1" with root "r1" gives "c1/thread/r1", without a root just "c1". Inputs given earlier through
// setInputs() win, and without an engine or a conversation id the model stays without inputs.
void ComposerModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_in || m_conversationId.isEmpty())
        return;
    const std::optional<QString> root = thread() ? std::optional(m_threadRootId) : std::nullopt;
    setInputs(inputsOf(Scope::of(*engine), composerKey(m_conversationId, root)));
}

// Binds the model to one composer for good: the ids are taken over from the composer, and their
// setters ignore later changes.
void ComposerModel::setInputs(Inputs inputs)
{
    // Inputs holds references and so cannot be assigned; emplace constructs it in place.
    m_in.emplace(std::move(inputs));
    m_conversationId = m_in->composer.conversationId();
    m_threadRootId = m_in->composer.threadRootId().value_or(QString());
    // Seeded before the connections, so that the first change of a composer already in edit mode
    // is not taken for the start of an edit, which would refill the field and grab the focus.
    if (state().editing)
        m_editingId = state().editing->id;
    connect(&m_in->composer, &ComposerController::stateChanged, this, &ComposerModel::composerChanged);
    connect(&m_in->chat, &ChatController::stateChanged, this, &ComposerModel::changed);
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &ComposerModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &ComposerModel::changed);
    connect(&m_in->voice, &VoiceRecordingController::stateChanged, this, &ComposerModel::recordingChanged);
    connect(&m_in->transfers, &TransferController::changed, this, &ComposerModel::changed);
    connect(&m_in->callScreen, &ObservableBase::changed, this, &ComposerModel::callScreenChanged);
    connect(&m_in->desktopAttachDialog, &ObservableBase::changed, this, &ComposerModel::changed);
    // Both start equal: a recording already running here when the view opens is not a change.
    m_recordingHere = m_wasRecordingHere = recordingHere();
    // The content that is there once the view stands (a draft restored by then) goes into the field.
    QMetaObject::invokeMethod(
        this, [this] { fill(state().text, int(state().text.size()), false); }, Qt::QueuedConnection);
    Q_EMIT changed();
}

void ComposerModel::setConversationId(const QString &id)
{
    if (m_in || id == m_conversationId)
        return;
    m_conversationId = id;
    Q_EMIT changed();
}

void ComposerModel::setThreadRootId(const QString &id)
{
    if (m_in || id == m_threadRootId)
        return;
    m_threadRootId = id;
    Q_EMIT changed();
}

// Needs the inputs; callers check m_in first, as myActorId() and state() also require.
const AppLocalizations &ComposerModel::l10n() const { return m_in->texts.l10n()->l10n(); }

std::optional<Conversation> ComposerModel::conversation() const
{
    return m_in ? m_in->chat.state().byId(m_conversationId) : std::nullopt;
}

std::optional<QString> ComposerModel::myActorId() const
{
    const auto &status = m_in->collaboration.state().status;
    if (status && status->actor)
        return status->actor->id;
    return std::nullopt;
}

// Until the collaboration status is known, the default of 8192 bytes applies.
int ComposerModel::maxMessageBytes() const
{
    const auto &status = m_in ? m_in->collaboration.state().status : std::nullopt;
    return status ? int(status->limits.maxMessageBytes) : defaultMaxMessageBytes;
}

QString ComposerModel::everyoneWord() const { return l10n().text(u"chatEveryone"); }

// False while the conversation is unknown, so no mention picker opens before it is loaded.
bool ComposerModel::group() const
{
    const auto c = conversation();
    return c && c->kind == ConversationKind::group;
}

QString ComposerModel::hint() const
{
    if (!m_in)
        return {};
    if (thread())
        return l10n().text(u"chatComposerThreadHint");
    if (!desktop())
        return l10n().text(u"chatComposerHint");
    const auto c = conversation();
    return l10n().text(u"chatComposerDesktopHint", {{QStringLiteral("name"), c ? c->displayName() : QString()}});
}

// Measures what is sent, not what is shown: mention labels are replaced by their tokens, and the
// size is in UTF-8 bytes. "zażółć" has 6 characters but counts as 10 bytes. A text of exactly the
// limit still passes.
bool ComposerModel::tooLong() const { return m_in && state().encodedText().toUtf8().size() > maxMessageBytes(); }

// Files without text are enough, mentions without text are not.
bool ComposerModel::canSend() const { return m_in && !state().isEmpty() && !tooLong(); }

QStringList ComposerModel::mentions() const
{
    QStringList out;
    if (m_in) {
        for (const ComposerMention &m : state().mentions)
            out << m.label;
    }
    return out;
}

// Decides when the composer's text may replace the field's. Starting or leaving an edit replaces
// it, with focus only on starting. Otherwise only an empty field is filled, for instance with a
// restored draft, so text being typed is not overwritten.
void ComposerModel::composerChanged()
{
    const std::optional<QString> before = m_editingId;
    m_editingId = state().editing ? std::optional(state().editing->id) : std::nullopt;
    const QString &text = state().text;
    if (before != m_editingId)
        fill(text, int(text.size()), m_editingId.has_value());
    else if (text != m_fieldText && m_fieldText.isEmpty())
        fill(text, int(text.size()), false);
    Q_EMIT changed();
}

// With focus the signal goes out even for an equal text, since the caret and the focus still have
// to move.
void ComposerModel::fill(const QString &text, int caret, bool focus)
{
    if (text != m_fieldText || focus)
        Q_EMIT setField(text, caret, focus);
}

void ComposerModel::edited(const QString &text, int caret)
{
    if (!m_in)
        return;
    // Set before the composer is told: composerChanged() then finds both texts equal and does not
    // write the user's own keystroke back into the field.
    m_fieldText = text;
    m_in->composer.setText(text);
    std::optional<MentionQuery> query;
    if (group())
        query = mentionQueryAt(text, caret);
    // A caret move within the same query changes nothing here. When the query disappears, m_query
    // becomes empty and the picker closes.
    if (query != m_query) {
        m_query = query;
        if (m_query)
            loadMembers();
    }
    Q_EMIT changed();
}

void ComposerModel::setAlsoInConversation(bool value)
{
    if (m_in)
        m_in->composer.setAlsoInConversation(value);
}

void ComposerModel::cancelEdit()
{
    if (m_in)
        m_in->composer.cancelEdit();
}

void ComposerModel::send()
{
    if (!m_in)
        return;
    // The edit is checked first, because in edit mode the composer's text is that of an existing
    // message and sending it would post a new one.
    if (editing())
        runDetached(saveNow(), "saving an edit");
    else if (canSend())
        runDetached(sendNow(), "sending a message");
}

Task<> ComposerModel::sendNow()
{
    // The composer is asked before the field is cleared: the view reports the cleared field
    // through edited(), which would otherwise empty the composer's text before it was handed over.
    Task<> sending = m_in->composer.send();
    // The field empties before the message is stored, so typing may go on meanwhile.
    m_fieldText.clear();
    Q_EMIT setField(QString(), 0, false);
    bool notSaved = false;
    try {
        co_await m_tasks(std::move(sending));
    } catch (const OutboxNotSavedException &) {
        notSaved = true;
    }
    if (notSaved) {
        // The returned content may be merged with text typed meanwhile. composerChanged() leaves a
        // field with text alone, so the merged text is put there here.
        const QString &restored = state().text;
        if (restored != m_fieldText)
            fill(restored, int(restored.size()), false);
        Q_EMIT message(onDevice(l10n(), m_in->platform).chatNotSaved());
        co_return;
    }
    Q_EMIT sent();
}

// On an ApiException the composer stays in edit mode, so the field keeps the text for another try;
// only the message differs by the cause.
Task<> ComposerModel::saveNow()
{
    std::optional<QString> failure;
    try {
        co_await m_tasks(m_in->composer.saveEdit());
    } catch (const ApiException &e) {
        if (e.statusCode() == 0)
            failure = l10n().text(u"chatComposerEditOffline");
        else if (e.code() == QLatin1String("CHAT_EDIT_WINDOW_CLOSED"))
            failure = l10n().text(u"chatErrorEditWindowClosed");
        else
            failure = chatErrorMessage(l10n(), e);
    }
    Q_EMIT message(failure.value_or(l10n().text(u"chatComposerEditSaved")));
}

void ComposerModel::startMention(int caret)
{
    if (!m_in)
        return;
    QString text = m_fieldText;
    if (caret < 0 || caret > text.size())
        caret = int(text.size());
    // A view into text, so the string to insert is chosen before text changes. With "Hi" and the
    // caret at 2, " @" is inserted and the caret goes to 4; at the start or after a space a plain
    // "@" is enough.
    const QStringView before = QStringView(text).left(caret);
    const QString insert = before.isEmpty() || before.back().isSpace() ? QStringLiteral("@") : QStringLiteral(" @");
    text.insert(caret, insert);
    // m_fieldText is not touched here; it follows when the view reports the new text through
    // edited(), which also opens the picker.
    Q_EMIT setField(text, caret + int(insert.size()), true);
}

// The row counts in the order of candidates(), the same list pickerRows() shows. Departed members
// are listed but cannot be chosen.
void ComposerModel::chooseMention(int row)
{
    const QList<Candidate> rows = candidates();
    if (!m_in || !m_query || row < 0 || row >= rows.size() || !rows[row].enabled)
        return;
    const ComposerMention mention = rows[row].mention;
    const MentionQuery query = *m_query;
    QString text = m_fieldText;
    const QString inserted = mention.label + QLatin1Char(' ');
    // Replaces the "@" at query.start and the query after it. In "Hi @an" start is 3, so 3
    // characters give way to "@Anna Nowak " (12 characters) and the caret lands at 15, after the
    // space.
    text.replace(query.start, query.query.size() + 1, inserted);
    m_in->composer.addMention(mention);
    Q_EMIT setField(text, int(query.start + inserted.size()), true);
}

void ComposerModel::removeMention(int index)
{
    if (!m_in || index < 0 || index >= state().mentions.size())
        return;
    // A copy, because removing the mention changes the list it comes from and its text is still
    // needed afterwards.
    const ComposerMention mention = state().mentions.at(index);
    m_in->composer.removeMention(mention);
    const QString text = unmention(m_fieldText, mention);
    if (text != m_fieldText)
        Q_EMIT setField(text, int(text.size()), false);
}

// The members are read once and kept as long as the model; the flag prevents a second request
// while one is running. Without an API nothing starts, and the next changed query tries again.
void ComposerModel::loadMembers()
{
    if (m_members || m_membersLoading)
        return;
    std::shared_ptr<ChatApi> api = m_in->api.value();
    if (!api)
        return;
    m_membersLoading = true;
    runDetached(loadMembersNow(std::move(api)), "reading the members to mention");
}

Task<> ComposerModel::loadMembersNow(std::shared_ptr<ChatApi> api)
{
    QList<ConversationMember> members;
    bool failed = false;
    try {
        members = co_await m_tasks(api->members(m_conversationId));
    } catch (const ApiException &) {
        failed = true;
    }
    m_membersLoading = false;
    // A failed list leaves the picker without members; the next query asks again.
    if (!failed)
        m_members = members;
    Q_EMIT changed();
}

// Matching members in the order of the list, then the everyone entry if its word matches. The user
// is left out; while their actor id is unknown, nobody is.
QList<ComposerModel::Candidate> ComposerModel::candidates() const
{
    QList<Candidate> out;
    if (!m_in || !m_query)
        return out;
    const std::optional<QString> me = myActorId();
    const QList<ConversationMember> members = m_members.value_or(QList<ConversationMember>());
    for (const ConversationMember &member : members) {
        const ActorRef &actor = member.actor;
        if (actor.id == me || !mentionMatches(actor.displayName, m_query->query))
            continue;
        const bool departed = actor.state == ActorState::departed;
        out.append({actor.displayName,
                    departed ? l10n().text(u"chatAccountInactive") : actor.numberLabel.value_or(QString()), !departed,
                    ComposerMention::person(actor)});
    }
    const QString word = everyoneWord();
    if (mentionMatches(word, m_query->query)) {
        // Everyone but the user: 5 members give 4. Before the list is loaded the size is 0, and
        // the lower bound keeps the count from becoming -1.
        const qint64 others = std::max<qint64>(0, qint64(members.size()) - 1);
        out.append({QStringLiteral("@") + word, l10n().plural(u"chatMentionEveryoneCount", others), true,
                    ComposerMention::everyone(word)});
    }
    return out;
}

QVariantList ComposerModel::pickerRows() const
{
    QVariantList out;
    for (const Candidate &c : candidates()) {
        // The everyone row is recognised by its token, since its label depends on the language.
        out << QVariantMap{{QStringLiteral("title"), c.title},
                           {QStringLiteral("subtitle"), c.subtitle},
                           {QStringLiteral("enabled"), c.enabled},
                           {QStringLiteral("everyone"), c.mention.token == QLatin1String("<@all>")}};
    }
    return out;
}

QString ComposerModel::pickerHeader() const
{
    if (!m_in || !m_query || m_query->query.isEmpty())
        return m_in ? l10n().text(u"chatMentionPicker") : QString();
    return l10n().text(u"chatMentionQuery", {{QStringLiteral("query"), m_query->query}});
}

// Given whenever a query exists, even if there are rows; whether to show it depends on pickerRows
// and pickerLoading.
QString ComposerModel::pickerEmpty() const
{
    if (!m_in || !m_query)
        return {};
    return l10n().text(u"chatMentionNoMatch", {{QStringLiteral("query"), m_query->query}});
}

} // namespace vq
