/*
 * Matches one query against the conversations and the colleagues and turns the hits into rows for
 * QML. A new query, team list, collaboration state or conversation list leads to recompute(),
 * which rebuilds m_results and emits changed(); the counts, the selection and the rows are then
 * derived from that list whenever they are read. Nothing is matched until setInputs() has filled
 * m_in, which componentComplete() does from the engine's scope unless it is filled already. The
 * stored m_selected may lie past the end of a shortened list, so the other methods go through
 * selection().
 */
#include "desktop/search/desktop_search.h"

#include "app/kit/kit_metrics.h"
#include "app/router/app_routes.h"
#include "app/text/phone_number_format.h"
#include "app/text/search_match.h"
#include "app/text/texts.h"
#include "app/theme/pbx_colors.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_actions.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/contacts/directory.h"
#include "features/contacts/team_member_summary.h"
#include "features/phone/phone_controller.h"
#include "features/presence/team_presence.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

QList<DesktopSearchResult> desktopSearch(const QString &query, const QList<Conversation> &conversations,
                                         const QList<TeamMember> &colleagues)
{
    QList<DesktopSearchResult> out;
    qsizetype kept = 0;
    for (const Conversation &conversation : conversations) {
        if (kept == desktopSearchLimit)
            break;
        if (searchMatches(query, conversation.displayName())) {
            out.append(ConversationResult{conversation});
            ++kept;
        }
    }
    // The count starts again, so conversations do not use up the colleagues' share: 7 matching
    // conversations and 6 matching colleagues give 5 + 5 = 10 results.
    kept = 0;
    for (const TeamMember &member : colleagues) {
        if (kept == desktopSearchLimit)
            break;
        // The user's own entry is skipped before it is counted, so it does not cost a colleague a
        // place.
        if (!member.self && searchMatches(query, member.displayName, member.primaryNumber)) {
            out.append(PersonResult{member});
            ++kept;
        }
    }
    return out;
}

DesktopSearchModel::DesktopSearchModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

DesktopSearchModel::Inputs DesktopSearchModel::inputsOf(Scope &scope)
{
    // The chat is handed over as a function, so its provider is read only once recompute() finds
    // chat enabled. The function keeps a reference to the scope, which must therefore outlive its
    // use.
    return Inputs{
        scope.read(collaborationProvider), [&scope]() -> ChatActions & { return scope.read(chatActionsProvider); },
        scope.watch(teamProvider),         scope.read(phoneControllerProvider),
        scope.read(textsProvider),
    };
}

void DesktopSearchModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Inputs given earlier through setInputs() stay in force; replacing them here would also
    // connect the signals a second time.
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

void DesktopSearchModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(m_in->team.get(), &DirectoryList::changed, this, &DesktopSearchModel::recompute);
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &DesktopSearchModel::recompute);
    // A new language alters only the wording, which rows() builds on each read, so no new matching
    // is needed.
    connect(&m_in->texts, &Texts::languageChanged, this, &DesktopSearchModel::changed);
    recompute();
}

void DesktopSearchModel::recompute()
{
    if (!m_in)
        return;
    QList<Conversation> conversations;
    // With chat disabled the conversation list stays empty and the colleagues are still searched.
    if (m_in->collaboration.state().chatEnabled()) {
        ChatActions &chat = m_in->chat();
        // An empty connection tests as false, so the signal is connected on the first pass with
        // chat enabled and not again. Connecting on each pass would make one change run this
        // method several times over.
        if (!m_chat)
            m_chat = connect(&chat, &ChatActions::conversationsChanged, this, &DesktopSearchModel::recompute);
        conversations = chat.conversations();
    }
    // A team list that has no value yet counts as empty; its changed signal brings the matching
    // back here.
    const QList<TeamMember> colleagues = m_in->team->state().value.value_or(QList<TeamMember>{});
    m_results = desktopSearch(m_query, conversations, colleagues);
    Q_EMIT changed();
}

void DesktopSearchModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // Reset before recompute(), because that emits changed() and listeners read the selection at
    // once.
    m_selected = 0;
    recompute();
}

int DesktopSearchModel::conversationCount() const
{
    return int(std::count_if(m_results.begin(), m_results.end(), [](const DesktopSearchResult &r) {
        return std::holds_alternative<ConversationResult>(r);
    }));
}

int DesktopSearchModel::personCount() const { return int(m_results.size()) - conversationCount(); }

int DesktopSearchModel::selection() const
{
    if (m_results.isEmpty())
        return -1;
    // The results can shrink while m_selected stays: a stored 7 with 3 results reads as 2. The
    // stored value is left as it is.
    return std::clamp(m_selected, 0, int(m_results.size()) - 1);
}

// A query of spaces alone counts as no query, so it does not report a failed search.
bool DesktopSearchModel::nothingFound() const { return m_results.isEmpty() && !m_query.trimmed().isEmpty(); }

void DesktopSearchModel::moveDown()
{
    if (m_results.isEmpty())
        return;
    // Steps from the clamped selection, so a stale index cannot cause a jump. With 4 results,
    // index 3 gives (3 + 1) % 4 = 0.
    m_selected = (selection() + 1) % int(m_results.size());
    Q_EMIT changed();
}

void DesktopSearchModel::moveUp()
{
    if (m_results.isEmpty())
        return;
    // Adding the size before taking 1 away keeps the left side from going negative, where % would
    // give -1: with 4 results, index 0 gives (0 + 4 - 1) % 4 = 3.
    m_selected = (selection() + int(m_results.size()) - 1) % int(m_results.size());
    Q_EMIT changed();
}

void DesktopSearchModel::select(int index)
{
    if (index < 0 || index >= m_results.size() || index == selection())
        return;
    m_selected = index;
    Q_EMIT changed();
}

QString DesktopSearchModel::choose(int index)
{
    if (!m_in || index < 0 || index >= m_results.size())
        return QString();
    // A copy, so that the member used below stays valid even if placing the call leads to a
    // recompute() that replaces m_results.
    const DesktopSearchResult result = m_results[index];
    if (const auto *conversation = std::get_if<ConversationResult>(&result))
        return AppRoutes::conversation(conversation->conversation.id);
    const TeamMember &member = std::get<PersonResult>(result).member;
    m_in->phone.placeCall(member.primaryNumber, member.displayName);
    return QString();
}

QVariantList DesktopSearchModel::rows() const
{
    QVariantList out;
    if (!m_in)
        return out;
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    const int selected = selection();
    for (int i = 0; i < m_results.size(); ++i) {
        QVariantMap row;
        QString title;
        QString subtitle;
        if (const auto *c = std::get_if<ConversationResult>(&m_results[i])) {
            title = c->conversation.displayName();
            const bool group = c->conversation.kind == ConversationKind::group;
            row.insert(QStringLiteral("kind"), QStringLiteral("conversation"));
            row.insert(QStringLiteral("group"), group);
            // A group carries no initials; the "group" flag lets the view tell it from a
            // one-to-one conversation.
            row.insert(QStringLiteral("initials"), group ? QString() : kit::initialsOf(title));
            row.insert(QStringLiteral("presenceShape"), QString());
            subtitle = l10n.text(u"desktopSearchOpenConversation");
        } else {
            const TeamMember &member = std::get<PersonResult>(m_results[i]).member;
            title = member.displayName;
            const TeamPresence presence = shownPresence(member);
            row.insert(QStringLiteral("kind"), QStringLiteral("person"));
            row.insert(QStringLiteral("group"), false);
            row.insert(QStringLiteral("initials"), kit::initialsOf(title));
            row.insert(QStringLiteral("presenceShape"), presenceShapeName(presenceShape(presence)));
            subtitle =
                l10n.text(u"desktopSearchCall", {{QStringLiteral("number"), formatPhoneNumber(member.primaryNumber)}});
            // A known presence goes before the call text, joined by a comma; an unknown one adds
            // nothing.
            if (presence != TeamPresence::unknown)
                subtitle = presenceInfo(l10n, PbxColorSet::light(), presence).label + QStringLiteral(", ") + subtitle;
        }
        row.insert(QStringLiteral("plainTitle"), title);
        row.insert(QStringLiteral("title"), highlightMatch(title, m_query, m_markStyle));
        row.insert(QStringLiteral("subtitle"), subtitle);
        row.insert(QStringLiteral("selected"), i == selected);
        out.append(row);
    }
    return out;
}

} // namespace vq
