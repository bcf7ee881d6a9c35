/*
 * Keeps the state for passing one message on to several conversations and derives what QML shows
 * from it on demand. The getters read the injected controllers, the message and the lists of
 * chosen and failed ids, so a single changed signal refreshes the bound properties. Toggling fills
 * m_chosen; submitting starts send, which reports its outcome through finished or through m_failed
 * and m_error. A non-empty m_failed is itself the switch to the results mode, in which the choice
 * is frozen and submitting repeats the failed ids.
 */
#include "features/chat/conversation/forward_model.h"

#include "app/text/messages.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/api_exception.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/timeline/timeline.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>
#include <QUuid>

namespace vq {

ForwardModel::Inputs ForwardModel::inputsOf(Scope &scope)
{
    return Inputs{scope.read(chatControllerProvider), scope.read(collaborationProvider), scope.read(textsProvider),
                  scope.read(platformCapabilitiesProvider)};
}

ForwardModel::ForwardModel(QObject *parent)
    : QObject(parent)
    , m_clientMessageId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    VQ_ASSERT_UI_THREAD();
}

ForwardModel::~ForwardModel() = default;

void ForwardModel::componentComplete()
{
    // An object without an engine was made outside QML, and inputs that were already set stay in
    // place; in both cases nothing is read from the scope.
    auto *engine = qmlEngine(this);
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

void ForwardModel::setInputs(Inputs inputs)
{
    // Inputs holds references, which cannot be rebound by assignment, so the optional is filled by
    // constructing in place.
    m_in.emplace(std::move(inputs));
    connect(&m_in->chat, &ChatController::stateChanged, this, &ForwardModel::changed);
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &ForwardModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &ForwardModel::changed);
    Q_EMIT changed();
}

// Dereferences m_in unchecked: callers test it first or, like send, start only after canSubmit
// has.
const AppLocalizations &ForwardModel::l10n() const { return m_in->texts.l10n()->l10n(); }

void ForwardModel::setMessage(const QVariant &message)
{
    if (!message.canConvert<Message>())
        return;
    m_message = message.value<Message>();
    Q_EMIT changed();
}

void ForwardModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

void ForwardModel::setComment(const QString &comment)
{
    if (comment == m_comment)
        return;
    m_comment = comment;
    Q_EMIT changed();
}

QString ForwardModel::previewFrom() const
{
    if (!m_in || !m_message)
        return {};
    const Message &m = *m_message;
    // A message that was itself forwarded is shown with the author and time recorded in
    // forwardedFrom, not with those of the person who passed it on.
    const QString author = m.forwardedFrom ? m.forwardedFrom->authorName : m.author.displayName;
    const QDateTime moment = toDateTime(m.forwardedFrom ? m.forwardedFrom->sentAt : m.createdAt).toLocalTime();
    const QString when = formatSkeleton(l10n().localeName(), u"MMMd", moment) + QStringLiteral(" ")
        + formatSkeleton(l10n().localeName(), u"Hm", moment);
    return l10n().text(u"forwardFrom", {{QStringLiteral("author"), author}, {QStringLiteral("moment"), when}});
}

QString ForwardModel::previewText() const
{
    if (!m_in || !m_message)
        return {};
    return renderMentionTokens(m_message->text.value_or(QString()), m_message->mentions, l10n().text(u"chatEveryone"));
}

bool ForwardModel::filesOff() const
{
    // False for a message without attachments, whatever the files setting. When true, previewFiles
    // stays empty.
    return m_in && m_message && !m_message->attachments.isEmpty() && !m_in->collaboration.state().filesEnabled();
}

QStringList ForwardModel::previewFiles() const
{
    QStringList out;
    if (!m_in || !m_message || filesOff())
        return out;
    for (const NodeRef &file : m_message->attachments)
        out << file.name;
    return out;
}

bool ForwardModel::offline() const { return m_in && m_in->chat.state().link == ChatLink::offline; }

bool ForwardModel::enabledRow(const Conversation &conversation) const
{
    // A chosen row stays enabled at the limit, otherwise it could not be unchosen. With five ids
    // chosen the size test is 5 < 5, so the remaining rows are disabled until one is released.
    return !conversation.readOnly() && (m_chosen.contains(conversation.id) || m_chosen.size() < maxTargets);
}

QVariantList ForwardModel::rows() const
{
    QVariantList out;
    if (!m_in)
        return out;
    // Trimming makes a query of spaces count as empty, which lets every conversation through.
    // Query and name go through the same folding, as a folded query could miss a raw name.
    const QString folded = foldForSearch(m_query.trimmed());
    for (const Conversation &c : m_in->chat.state().conversations) {
        const QString name = c.displayName();
        if (!folded.isEmpty() && !foldForSearch(name).contains(folded))
            continue;
        const bool group = c.kind == ConversationKind::group;
        QString subtitle;
        // Read-only outranks the other subtitles because it explains why enabledRow disables the
        // row. A non-group conversation without a number label keeps an empty subtitle.
        if (c.readOnly())
            subtitle = l10n().text(u"forwardReadOnly");
        else if (group)
            subtitle = l10n().plural(u"forwardGroupPeople", c.members);
        else if (c.peer && c.peer->numberLabel)
            subtitle = *c.peer->numberLabel;
        out << QVariantMap{{QStringLiteral("id"), c.id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("group"), group},
                           {QStringLiteral("subtitle"), subtitle},
                           {QStringLiteral("chosen"), m_chosen.contains(c.id)},
                           {QStringLiteral("enabled"), enabledRow(c)}};
    }
    return out;
}

QString ForwardModel::noMatch() const
{
    if (!m_in || !rows().isEmpty())
        return {};
    return l10n().text(u"forwardNoMatch", {{QStringLiteral("query"), m_query.trimmed()}});
}

QString ForwardModel::selected() const
{
    if (!m_in || m_chosen.isEmpty() || results())
        return {};
    return l10n().text(u"forwardSelected", {{QStringLiteral("n"), QString::number(m_chosen.size())}});
}

QString ForwardModel::sentText() const
{
    if (!m_in || m_sent == 0)
        return {};
    return l10n().plural(u"forwardedTo", m_sent);
}

QStringList ForwardModel::failures() const
{
    QStringList out;
    if (!m_in)
        return out;
    // An id whose conversation has left the chat state still gets its line, with an empty name, so
    // the lines match the targets a retry will address.
    for (const QString &id : m_failed) {
        const std::optional<Conversation> c = m_in->chat.state().byId(id);
        out << l10n().text(u"forwardNotReached", {{QStringLiteral("name"), c ? c->displayName() : QString()}});
    }
    return out;
}

QString ForwardModel::buttonText() const
{
    if (!m_in || m_busy)
        return {};
    if (results())
        return l10n().text(u"chatRetry");
    if (!m_chosen.isEmpty())
        return l10n().plural(u"forwardTo", m_chosen.size());
    return l10n().text(u"forwardChoose");
}

// The link state is not part of the condition: a send without a link ends in the failure branch of
// send, which leads to the retry.
bool ForwardModel::canSubmit() const { return m_in && m_message && !m_busy && (results() || !m_chosen.isEmpty()); }

void ForwardModel::toggle(const QString &conversationId)
{
    if (!m_in || m_busy || results())
        return;
    const std::optional<Conversation> c = m_in->chat.state().byId(conversationId);
    if (!c || !enabledRow(*c))
        return;
    if (!m_chosen.removeOne(conversationId))
        m_chosen << conversationId;
    Q_EMIT changed();
}

void ForwardModel::submit()
{
    if (!canSubmit())
        return;
    // The coroutine owns its copy of the ids, so later changes to m_failed or m_chosen do not
    // alter a request under way.
    runDetached(send(results() ? m_failed : m_chosen), "Forwarding a message");
}

Task<> ForwardModel::send(QStringList targets)
{
    // Closes canSubmit and toggle for the duration, so a second tap can neither start a parallel
    // send nor change the choice.
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    std::optional<QString> comment;
    // A comment of blanks is left out of the request; any other goes as typed, outer spaces
    // included.
    if (!m_comment.trimmed().isEmpty())
        comment = m_comment;
    QList<ForwardResult> answer;
    std::optional<ApiException> failure;
    try {
        Task<QList<ForwardResult>> request = m_in->chat.forward(*m_message, m_clientMessageId, comment, targets);
        answer = co_await m_tasks(std::move(request));
    } catch (const ApiException &e) {
        failure.emplace(e);
    } catch (const ChatNotConnected &) {
        // Without a link nothing can answer: as a request without an answer.
        failure.emplace(ApiException::unavailableError());
    }
    if (failure) {
        m_busy = false;
        m_error = failure->statusCode() == 0 ? l10n().text(u"forwardOffline") : chatErrorMessage(l10n(), *failure);
        // When the request as a whole fails, all its targets count as not reached. After a first
        // attempt with three targets, all three move to m_failed and the button offers a retry; on
        // a failed retry the list already holds the ids.
        if (m_failed.isEmpty())
            m_failed = targets;
        Q_EMIT changed();
        co_return;
    }
    QStringList failed;
    // Counts on from earlier attempts. If the first answer reports two of three targets sent,
    // m_sent is 2; a retry that reaches the third makes the total 3, and the closing text counts
    // all three.
    int total = m_sent;
    for (const ForwardResult &result : std::as_const(answer)) {
        if (result.sent)
            ++total;
        else
            failed << result.conversationId;
    }
    m_sent = total;
    if (failed.isEmpty()) {
        // m_busy stays true on this path, so nothing can be toggled or submitted between this
        // signal and the closing of the page.
        Q_EMIT finished(l10n().plural(u"forwardedTo", total));
        co_return;
    }
    // Replacing the list instead of adding to it drops the targets that a retry has now reached.
    m_failed = failed;
    m_busy = false;
    Q_EMIT changed();
}

} // namespace vq
