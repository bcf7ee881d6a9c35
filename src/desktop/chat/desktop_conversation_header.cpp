// The desktop conversation header's model and its members; see the header.
#include "desktop/chat/desktop_conversation_header.h"

#include "app/router/app_routes.h"
#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "desktop/contacts/desktop_people.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/list/chat_list_model.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_presence.h"
#include "features/chat/timeline/chat_formats.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

const ProviderFamily<ConversationMembers, QString> desktopMembersProvider{
    "desktopMembersProvider", [](Scope &scope, const QString &conversationId) {
        return std::make_shared<ConversationMembers>(conversationId, scope.read(chatApiProvider));
    }};

DesktopConversationHeaderModel::DesktopConversationHeaderModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

DesktopConversationHeaderModel::~DesktopConversationHeaderModel() = default;

// Presence is held for as long as the inputs are, while the members are only handed over as a
// function, because follow() decides when they are needed. That function keeps a reference to the
// scope, which must therefore outlive the model.
DesktopConversationHeaderModel::Inputs DesktopConversationHeaderModel::inputsOf(Scope &scope)
{
    return Inputs{
        scope.read(chatControllerProvider),
        scope.watch(chatPresenceProvider),
        scope.read(phoneControllerProvider),
        scope.read(textsProvider),
        [&scope](const QString &id) { return scope.watch(desktopMembersProvider, id); },
    };
}

void DesktopConversationHeaderModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Inputs given earlier through setInputs are kept. Without an engine the model stays without
    // inputs, and its getters return empty or false values.
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

void DesktopConversationHeaderModel::setInputs(Inputs inputs)
{
    // Inputs contains references and cannot be assigned, so it is built in place. Call this once
    // per model: the connections below are added without removing earlier ones.
    m_in.emplace(std::move(inputs));
    connect(&m_in->chat, &ChatController::stateChanged, this, &DesktopConversationHeaderModel::follow);
    connect(m_in->people.get(), &ChatPresenceController::stateChanged, this, &DesktopConversationHeaderModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &DesktopConversationHeaderModel::changed);
    // Only the call flag of the phone rebuilds the header.
    connect(&m_in->phone, &PhoneController::stateChanged, this, [this] {
        // Other phone changes, such as a mute during a call, end at this comparison and cause no
        // new reading of the properties.
        const bool can = m_in->phone.state().canDial();
        if (can == m_canCall)
            return;
        m_canCall = can;
        Q_EMIT changed();
    });
    // No signal reports the state the phone is already in, so the first value is read here, before
    // follow() emits changed.
    m_canCall = m_in->phone.state().canDial();
    follow();
}

void DesktopConversationHeaderModel::setConversationId(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    // follow() emits changed itself. Before the inputs are set it returns at once, and setInputs
    // runs it again for the id stored here.
    follow();
}

void DesktopConversationHeaderModel::setVisibleLocation(const QString &location)
{
    if (location == m_location)
        return;
    // The location affects only the panel's properties, not which members are watched, so follow()
    // is not needed.
    m_location = location;
    Q_EMIT changed();
}

// Watches the members while the header shows a group, and lets them go otherwise.
void DesktopConversationHeaderModel::follow()
{
    if (!m_in)
        return;
    // This runs on each chat state change as well as on a new id, so a conversation that becomes
    // known only later still gets its members.
    const std::optional<Conversation> c = conversation();
    const bool wantsMembers = c && c->kind == ConversationKind::group;
    // An unknown conversation counts as no group, so members of the previous one are not kept
    // while the new one is missing.
    if (!wantsMembers) {
        m_members = {};
        m_membersOf.clear();
    } else if (!m_members || m_membersOf != m_id) {
        // The id is remembered beside the list, so repeated chat changes for the same group
        // neither watch it again nor add connections, while moving from one group to another
        // replaces it.
        m_members = m_in->members(m_id);
        m_membersOf = m_id;
        connect(m_members.get(), &ConversationMembers::stateChanged, this, &DesktopConversationHeaderModel::changed);
    }
    Q_EMIT changed();
}

// Looked up afresh by each getter. A result implies that m_in is set, which is why callers that
// have tested it use m_in without another check.
std::optional<Conversation> DesktopConversationHeaderModel::conversation() const
{
    if (!m_in || m_id.isEmpty())
        return std::nullopt;
    return m_in->chat.state().byId(m_id);
}

std::optional<Person> DesktopConversationHeaderModel::peer() const
{
    const auto c = conversation();
    if (!c || !c->peer)
        return std::nullopt;
    // The conversation carries its own record of the peer; presence comes from the directory entry
    // with the same id, which may be absent.
    return m_in->people->byId(c->peer->id);
}

bool DesktopConversationHeaderModel::group() const
{
    const auto c = conversation();
    return c && c->kind == ConversationKind::group;
}

QString DesktopConversationHeaderModel::title() const
{
    const auto c = conversation();
    return c ? c->displayName() : QString();
}

QString DesktopConversationHeaderModel::subtitle() const
{
    const auto c = conversation();
    if (!c)
        return {};
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    if (c->kind == ConversationKind::group) {
        // Stays absent until the members have been read, so that "not known yet" is not shown as
        // zero available.
        std::optional<qint64> available;
        if (m_members && m_members->state().read) {
            qint64 count = 0;
            for (const ConversationMember &member : m_members->state().members) {
                const auto person = m_in->people->byId(member.actor.id);
                // Members without a directory entry are not counted: of four members with two
                // available, one otherwise engaged and one unknown, the count is 2.
                if (person && person->presence == TeamPresence::available)
                    ++count;
            }
            available = count;
        }
        return groupSubtitle(l10n, c->members, available);
    }
    const auto person = peer();
    // The number label comes from the conversation and not the directory, so it is passed on even
    // when the person is not found there.
    return directSubtitle(l10n, c->peer ? c->peer->numberLabel : std::nullopt, c->readOnly(),
                          person ? std::optional(person->presence) : std::nullopt);
}

QString DesktopConversationHeaderModel::presence() const
{
    const auto person = peer();
    return person ? presenceName(person->presence) : QString();
}

// Depends on there being a number to call, not on the phone; canCall() adds whether the phone can
// dial now, so the button can stay visible but disabled.
bool DesktopConversationHeaderModel::showsCall() const
{
    const auto c = conversation();
    return c && c->kind == ConversationKind::direct && callNumberOf(*c, peer()).has_value();
}

bool DesktopConversationHeaderModel::canCall() const { return showsCall() && m_canCall; }

QString DesktopConversationHeaderModel::callTooltip() const
{
    return m_in ? m_in->texts.l10n()->l10n().text(u"desktopHeaderCall", {{QStringLiteral("name"), title()}})
                : QString();
}

QString DesktopConversationHeaderModel::spaceId() const
{
    const auto c = conversation();
    return c ? c->spaceId.value_or(QString()) : QString();
}

bool DesktopConversationHeaderModel::panelOpen() const { return conversationPanelOpen(m_location); }

QString DesktopConversationHeaderModel::panelTooltip() const
{
    if (!m_in)
        return {};
    return m_in->texts.l10n()->l10n().text(panelOpen() ? u"desktopHeaderHidePanel" : u"desktopHeaderShowPanel");
}

void DesktopConversationHeaderModel::call()
{
    // QML can invoke this whatever the button shows, so the condition is tested again. It also
    // guarantees that conversation() has a value, which the dereference below needs.
    if (!canCall())
        return;
    if (const auto number = callNumberOf(*conversation(), peer()))
        runDetached(m_in->phone.call(*number, title()), "Calling from a conversation's header");
}

QString DesktopConversationHeaderModel::toggleLocation() const
{
    return panelOpen() ? AppRoutes::conversation(m_id) : AppRoutes::conversationDetails(m_id);
}

QString DesktopConversationHeaderModel::filesLocation() const
{
    // Without a space the result is empty text, not a route to a folder with an empty id.
    const QString space = spaceId();
    return space.isEmpty() ? QString() : AppRoutes::folder(space);
}

} // namespace vq
