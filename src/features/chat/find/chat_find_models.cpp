/*
 * Turns chat state into values QML can bind to, for a list of mentions and for a search screen,
 * and passes the user's actions back to the controllers. Both models start without inputs and
 * answer with fallbacks until componentComplete or a direct setInputs call provides them. From
 * then on the signals of their sources are funnelled into one changed signal, and the values are
 * computed afresh from the current state on each read. Actions check the inputs and the index or
 * value first, then report through the navigate, message and personOptions signals. The people
 * last offered are the one list kept here, because a chosen id has to be resolved against it.
 */
#include "features/chat/find/chat_find_models.h"

#include "app/text/messages.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/calls/calls_timeline.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/find/mentions.h"
#include "features/chat/find/mentions_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/chat/timeline/chat_formats.h"
#include "features/chat/timeline/timeline.h"
#include "features/files/files_views.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

namespace {

const QString valueKey = QStringLiteral("value");
const QString labelKey = QStringLiteral("label");

// One entry of a choice list. QML shows the label and hands the value back to choosePerson,
// chooseConversation or choosePeriod.
QVariantMap option(const QVariant &value, const QString &label) { return {{valueKey, value}, {labelKey, label}}; }

const char16_t *periodKey(SearchPeriod period)
{
    switch (period) {
    case SearchPeriod::any:
        return u"chatSearchAnyTime";
    case SearchPeriod::week:
        return u"chatSearchWeek";
    case SearchPeriod::month:
        return u"chatSearchMonth";
    case SearchPeriod::year:
        return u"chatSearchYear";
    }
    // Reached only for a number outside the enumerators; the switch has no default, so a compiler
    // can warn when a new period lacks a case.
    return u"chatSearchAnyTime";
}

} // namespace

// -- mentions -----------------------------------------------------------------------------------------

MentionsModel::MentionsModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

MentionsModel::~MentionsModel() = default;

void MentionsModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Inputs already given through setInputs win over the engine's scope. An object that was not
    // created by QML has no engine and keeps its fallbacks.
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

MentionsModel::Inputs MentionsModel::inputsOf(Scope &scope)
{
    return Inputs{scope.read(mentionsProvider), scope.read(chatJumpProvider), scope.read(collaborationProvider),
                  scope.read(textsProvider), scope.share(clockProvider)};
}

void MentionsModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    // One signal serves all the properties, so a change in any source makes QML read them all
    // again. The language counts as a source because the rows hold finished, translated text.
    connect(&m_in->mentions, &MentionsController::stateChanged, this, &MentionsModel::changed);
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &MentionsModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &MentionsModel::changed);
    // Bindings may already have read the fallbacks, such as "skeleton", and need to be told that
    // real values exist now.
    Q_EMIT changed();
}

// Needs m_in; callers test m_in before they come here.
const AppLocalizations &MentionsModel::l10n() const { return m_in->texts.l10n()->l10n(); }

QString MentionsModel::content() const
{
    if (!m_in)
        return QStringLiteral("skeleton");
    const MentionsState &s = m_in->mentions.state();
    // Loading and failure take over the view only while there is nothing to show. With 5 items in
    // the state, a reload or a failed reload still gives "rows".
    if (s.loading && s.items.isEmpty())
        return QStringLiteral("skeleton");
    if (s.failed && s.items.isEmpty())
        return QStringLiteral("failed");
    if (s.items.isEmpty())
        return QStringLiteral("empty");
    return QStringLiteral("rows");
}

bool MentionsModel::offline() const { return m_in && m_in->mentions.state().offline; }

int MentionsModel::unread() const { return m_in ? int(m_in->mentions.state().unread) : 0; }

bool MentionsModel::canMarkAllRead() const { return m_in && unread() != 0 && !offline(); }

QString MentionsModel::myActorId() const
{
    return m_in ? m_in->collaboration.state().ownActorId().value_or(QString()) : QString();
}

// Builds the whole list on each read. The order is that of the controller's items, which open
// relies on to resolve an index.
QVariantList MentionsModel::rows() const
{
    QVariantList out;
    if (!m_in)
        return out;
    const AppLocalizations &texts = l10n();
    const QString everyone = texts.text(u"chatEveryone");
    for (const MentionItem &item : m_in->mentions.state().items) {
        const QString name = item.conversation.displayName();
        QString title = name;
        if (item.message.threadRootId)
            title += texts.text(u"chatMentionThreadSuffix");
        const QString time = formatListTime(texts, toDateTime(item.mentionedAt), m_in->clock->now());
        const QString text = item.message.text.value_or(QString());
        // A conversation that notifies only for mentions is shown as muted.
        const bool muted = item.conversation.notifyLevel == NotifyLevel::mentions;
        // The spoken name follows the visible order: title, author with text, time. An unread row
        // is prefixed with the unread word, giving "unread word, title, author: text, time".
        QStringList spoken{title,
                           item.message.author.displayName + QStringLiteral(": ")
                               + renderMentionTokens(text, item.message.mentions, everyone),
                           time};
        if (!item.read)
            spoken.prepend(texts.text(u"chatMentionUnread"));
        out.append(QVariantMap{
            {QStringLiteral("name"), name},
            {QStringLiteral("group"), item.conversation.kind == ConversationKind::group},
            {QStringLiteral("unread"), !item.read},
            {QStringLiteral("title"), title},
            {QStringLiteral("time"), time},
            {QStringLiteral("author"), item.message.author.displayName},
            {QStringLiteral("pieces"), mentionPieceMaps(mentionPieces(text, item.message.mentions, everyone))},
            {QStringLiteral("muted"), muted},
            {QStringLiteral("accessibleName"), spoken.join(QStringLiteral(", "))},
        });
    }
    return out;
}

void MentionsModel::load()
{
    if (m_in)
        runDetached(m_in->mentions.load(), "Reading the mentions");
}

void MentionsModel::open(int index)
{
    if (!m_in || index < 0 || index >= m_in->mentions.state().items.size())
        return;
    // Copied rather than referenced, since markRead works on the same controller and the item is
    // still needed afterwards for the jump.
    const MentionItem item = m_in->mentions.state().items.at(index);
    m_in->mentions.markRead(item);
    // A message outside a thread is in the conversation itself. A thread reply counts as being
    // there only if it was also posted to the conversation; otherwise the jump is told that it is
    // not.
    const bool inConversation = !item.message.threadRootId || item.message.alsoInConversation;
    openChatMessageWith([this](const QString &location) { Q_EMIT navigate(location); }, m_in->jump,
                        item.conversation.id, inConversation, item.message.seq, item.message.threadRootId);
}

void MentionsModel::markAllRead()
{
    if (m_in)
        runDetached(runMarkAllRead(), "Marking every mention read");
}

Task<> MentionsModel::runMarkAllRead()
{
    // Only the failure is reported here. A success shows through the controller's stateChanged
    // signal.
    try {
        co_await m_tasks(m_in->mentions.markAllRead());
    } catch (const ApiException &error) {
        Q_EMIT message(chatErrorMessage(l10n(), error));
    }
}

// -- search -------------------------------------------------------------------------------------------

ChatSearchModel::ChatSearchModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

ChatSearchModel::~ChatSearchModel() = default;

void ChatSearchModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

ChatSearchModel::Inputs ChatSearchModel::inputsOf(Scope &scope)
{
    return Inputs{scope.read(chatApiProvider),
                  scope.read(chatJumpProvider),
                  scope.read(chatControllerProvider),
                  scope.read(collaborationProvider),
                  scope.read(textsProvider),
                  scope.share(clockProvider),
                  scope.read(platformCapabilitiesProvider),
                  &scope.read(callContentFromProvider)};
}

void ChatSearchModel::setInputs(Inputs inputs)
{
    // m_in has to be filled first, because the controller's dependencies are taken from it. This
    // also gives the rule the other methods lean on: when m_search is set, m_in is set too, so
    // testing m_search is enough before calling l10n.
    m_in.emplace(std::move(inputs));
    ChatSearchController::Dependencies deps;
    deps.api = &m_in->api;
    deps.clock = m_in->clock;
    m_search = std::make_unique<ChatSearchController>(std::move(deps));
    connect(m_search.get(), &ChatSearchController::stateChanged, this, &ChatSearchModel::changed);
    connect(m_search.get(), &ChatSearchController::windowChanged, this, &ChatSearchModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &ChatSearchModel::changed);
    // contentFrom is the one optional input; when it is null there is nothing to watch and the
    // banner stays empty.
    if (m_in->contentFrom)
        connect(m_in->contentFrom, &ObservableBase::changed, this, &ChatSearchModel::changed);
    Q_EMIT changed();
}

const AppLocalizations &ChatSearchModel::l10n() const { return m_in->texts.l10n()->l10n(); }

QString ChatSearchModel::bannerText() const
{
    // Two levels can be absent: the observable itself and the moment inside it. Either one means
    // no banner.
    if (!m_in || !m_in->contentFrom || !m_in->contentFrom->value())
        return {};
    const AppLocalizations &texts = l10n();
    const QDateTime local = toDateTime(*m_in->contentFrom->value()).toLocalTime();
    const QString language = texts.localeName();
    return texts.text(u"chatSearchBannerBefore") + formatSkeleton(language, u"MMMd", local) + QLatin1Char(' ')
        + formatSkeleton(language, u"Hm", local) + texts.text(u"chatSearchBannerAfter");
}

QString ChatSearchModel::status() const
{
    if (!m_search)
        return QStringLiteral("idle");
    const ChatSearchState &s = m_search->state();
    switch (s.status) {
    case SearchStatus::idle:
        return QStringLiteral("idle");
    case SearchStatus::loading:
        return QStringLiteral("loading");
    case SearchStatus::offline:
        return QStringLiteral("offline");
    case SearchStatus::failed:
        return QStringLiteral("failed");
    // A finished search has two faces, so it leaves the switch and is split by its hits into
    // "empty" or "hits". In the other states the hits are not consulted, so "loading" is reported
    // even while older ones are still held.
    case SearchStatus::done:
        break;
    }
    return s.hits.isEmpty() ? QStringLiteral("empty") : QStringLiteral("hits");
}

QString ChatSearchModel::countText() const
{
    return m_search ? searchCountText(l10n(), m_search->state().hits.size()) : QString();
}

QString ChatSearchModel::noResultsTitle() const
{
    if (!m_search)
        return {};
    // Trimmed in the same way as the text that is sent, so the title quotes what was really
    // searched for: a typed " plan " appears as "plan".
    return l10n().text(u"chatSearchNoResults") + QLatin1Char('"') + m_search->state().query.trimmed()
        + QLatin1Char('"');
}

QVariantList ChatSearchModel::hits() const
{
    QVariantList out;
    if (!m_search)
        return out;
    const AppLocalizations &texts = l10n();
    const ChatSearchState &s = m_search->state();
    for (qsizetype i = 0; i < s.hits.size(); ++i) {
        const SearchHit &hit = s.hits[i];
        QVariantList runs;
        for (const SnippetRun &run : highlightedSnippet(hit.snippet, hit.highlights))
            runs.append(
                QVariantMap{{QStringLiteral("text"), run.text}, {QStringLiteral("highlighted"), run.highlighted}});
        // For a file hit the place is prefixed with the "file in" text; the same combined string
        // is reused in the accessible name.
        QString place = hit.conversation.displayName();
        if (hit.file)
            place = texts.text(u"chatSearchFileIn") + place;
        const QString time = formatListTime(texts, toDateTime(hit.sentAt), m_in->clock->now());
        out.append(QVariantMap{
            {QStringLiteral("author"), hit.author.displayName},
            {QStringLiteral("time"), time},
            {QStringLiteral("runs"), runs},
            {QStringLiteral("place"), place},
            {QStringLiteral("file"), hit.file.has_value()},
            {QStringLiteral("icon"), hit.file ? fileIconName(fileIconFor(hit.file->mime)) : QString()},
            {QStringLiteral("selected"), s.selected == i},
            {QStringLiteral("accessibleName"),
             QStringList{hit.author.displayName, hit.snippet, place, time}.join(QStringLiteral(", "))},
        });
    }
    return out;
}

QString ChatSearchModel::personLabel() const
{
    if (m_search && m_search->state().person)
        return firstName(m_search->state().person->displayName);
    return m_in ? l10n().text(u"chatSearchPerson") : QString();
}

QString ChatSearchModel::conversationLabel() const
{
    if (m_search && m_search->state().conversation)
        return m_search->state().conversation->displayName();
    return m_in ? l10n().text(u"chatSearchConversation") : QString();
}

QString ChatSearchModel::dateLabel() const
{
    // The neutral filter shows the generic date caption instead of the "any time" text, which
    // appears only in the list from dateOptions.
    if (!m_search || m_search->state().period == SearchPeriod::any)
        return m_in ? l10n().text(u"chatSearchDate") : QString();
    return l10n().text(periodKey(m_search->state().period));
}

int ChatSearchModel::selected() const
{
    // -1 stands for no selection, the counterpart of select, which takes a negative index as none.
    return m_search && m_search->state().selected ? int(*m_search->state().selected) : -1;
}

std::optional<SearchHit> ChatSearchModel::selectedHit() const
{
    if (!m_search || !m_search->state().selected)
        return std::nullopt;
    // QList::value returns a default-constructed hit when the index lies outside the list, where
    // at would assert.
    return m_search->state().hits.value(*m_search->state().selected);
}

QString ChatSearchModel::contextTitle() const
{
    const std::optional<SearchHit> hit = selectedHit();
    return hit ? hit->conversation.displayName() : QString();
}

QString ChatSearchModel::contextStatus() const
{
    const std::optional<SearchHit> hit = selectedHit();
    if (!hit)
        return QStringLiteral("loading");
    // Looking at the window is what starts the read: the first call for a hit sends the request
    // and returns a loading entry. When the answer arrives, windowChanged leads to changed and QML
    // asks again. The pointer is never null, so it needs no check.
    const HitWindow *window = m_search->window(*hit);
    if (window->loading)
        return QStringLiteral("loading");
    return window->failed ? QStringLiteral("failed") : QStringLiteral("rows");
}

QVariantList ChatSearchModel::contextRows() const
{
    QVariantList out;
    const std::optional<SearchHit> hit = selectedHit();
    if (!hit)
        return out;
    const AppLocalizations &texts = l10n();
    const QString everyone = texts.text(u"chatEveryone");
    for (const Message &message : m_search->window(*hit)->messages) {
        // A deleted message keeps its row and author, but its text is replaced by a notice, so the
        // order around the hit stays intact.
        const bool deleted = message.deletedAt.has_value();
        out.append(QVariantMap{
            {QStringLiteral("author"), message.author.displayName},
            {QStringLiteral("text"),
             deleted ? texts.text(u"chatSearchMessageDeleted")
                     : renderMentionTokens(message.text.value_or(QString()), message.mentions, everyone)},
            {QStringLiteral("deleted"), deleted},
            {QStringLiteral("hit"), message.seq == hit->seq},
        });
    }
    return out;
}

void ChatSearchModel::typed(const QString &text)
{
    if (m_search)
        m_search->typed(text);
}

void ChatSearchModel::setScope(int scope)
{
    // The number comes from QML and is checked before the cast. The upper bound relies on files
    // being the last enumerator, so a scope added after it would be refused here.
    if (m_search && scope >= 0 && scope <= int(SearchScope::files))
        m_search->setScope(SearchScope(scope));
}

void ChatSearchModel::search()
{
    if (m_search)
        m_search->search();
}

void ChatSearchModel::loadMore()
{
    if (m_search)
        m_search->loadMore();
}

void ChatSearchModel::clearFilters()
{
    if (m_search)
        m_search->clearFilters();
}

void ChatSearchModel::select(int index)
{
    // A negative index clears the selection; an index past the end is left to the controller,
    // which treats it as none.
    if (m_search)
        m_search->select(index < 0 ? std::nullopt : std::optional<qsizetype>(index));
}

void ChatSearchModel::open(int index)
{
    if (!m_search || index < 0 || index >= m_search->state().hits.size())
        return;
    // A copy of the hit, so it does not depend on the search state while the message is being
    // opened.
    const SearchHit hit = m_search->state().hits.at(index);
    openChatMessageWith([this](const QString &location) { Q_EMIT navigate(location); }, m_in->jump, hit.conversation.id,
                        hit.inConversation, hit.seq, hit.threadRootId);
}

void ChatSearchModel::askPerson()
{
    if (m_in && m_in->api.value())
        runDetached(fetchPeople(), "Reading the people to search by");
}

Task<> ChatSearchModel::fetchPeople()
{
    // Held locally so that the client outlives the wait even if the observable switches to another
    // one.
    const std::shared_ptr<ChatApi> api = m_in->api.value();
    QList<Person> people;
    try {
        people = co_await m_tasks(api->people());
    } catch (const ApiException &error) {
        Q_EMIT message(chatErrorMessage(l10n(), error));
        co_return;
    }
    // Replaced only after a successful read; after a failure, the people offered before can still
    // be chosen.
    m_offered.clear();
    QVariantList options{option(QString(), l10n().text(u"chatSearchAnyone"))};
    // The user's own entry, if known, comes right after "anyone" and before the people read. Both
    // lists are filled together, so each non-empty value offered can be found in m_offered.
    if (const auto &status = m_in->collaboration.state().status; status && status->actor) {
        m_offered << *status->actor;
        options << option(status->actor->id, status->actor->displayName);
    }
    for (const Person &person : std::as_const(people)) {
        m_offered << person.actor;
        options << option(person.actor.id, person.actor.displayName);
    }
    // Read after the wait, so the marked option reflects the filter as it is now, not as it was
    // when the people were requested.
    const auto &set = m_search->state().person;
    Q_EMIT personOptions(options, set ? set->id : QString());
}

void ChatSearchModel::choosePerson(const QString &value)
{
    if (!m_search)
        return;
    if (value.isEmpty()) {
        m_search->setPerson(std::nullopt);
        return;
    }
    // Only ids from the last offer can be resolved, so askPerson has to have completed first. An
    // unknown id leaves the current filter untouched.
    for (const ActorRef &actor : std::as_const(m_offered)) {
        if (actor.id == value) {
            m_search->setPerson(actor);
            return;
        }
    }
}

QVariantList ChatSearchModel::conversationOptions() const
{
    QVariantList out;
    if (!m_in)
        return out;
    out << option(QString(), l10n().text(u"chatSearchAllConversations"));
    for (const Conversation &conversation : m_in->chat.state().conversations)
        out << option(conversation.id, conversation.displayName());
    return out;
}

QString ChatSearchModel::conversationSelected() const
{
    return m_search && m_search->state().conversation ? m_search->state().conversation->id : QString();
}

void ChatSearchModel::chooseConversation(const QString &value)
{
    if (!m_search)
        return;
    if (value.isEmpty()) {
        m_search->setConversation(std::nullopt);
        return;
    }
    // Looked up in the current conversations, not in those listed when the options were read. If
    // the conversation has gone meanwhile, nothing changes and no search starts.
    for (const Conversation &c : m_in->chat.state().conversations) {
        if (c.id == value) {
            m_search->setConversation(ConversationRef{c.id, c.kind, c.title, c.peer, c.notifyLevel});
            return;
        }
    }
}

QVariantList ChatSearchModel::dateOptions() const
{
    QVariantList out;
    if (!m_in)
        return out;
    // The value is the enumerator's number, which choosePeriod converts back.
    for (const SearchPeriod period : {SearchPeriod::any, SearchPeriod::week, SearchPeriod::month, SearchPeriod::year})
        out << option(int(period), l10n().text(periodKey(period)));
    return out;
}

void ChatSearchModel::choosePeriod(int period)
{
    // The bound relies on year being the last enumerator.
    if (m_search && period >= 0 && period <= int(SearchPeriod::year))
        m_search->setPeriod(SearchPeriod(period));
}

} // namespace vq
