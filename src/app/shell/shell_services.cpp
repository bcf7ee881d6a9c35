/*
 * Gives the phone shell its tabs, titles, call segments and status line as values QML can use.
 * ShellServices computes them afresh from its inputs on each call and turns changes of several
 * inputs into one changed signal. PhoneStatusLineModel takes phone, account, language and
 * foreground from ShellServices, runs them through PhoneLineGrace and describePhoneLine(), and
 * signals only when the resulting line or problem flag differs.
 */
#include "app/shell/shell_services.h"

#include "app/text/locale_controller.h"
#include "app/text/messages.h"
#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/platform_capabilities.h"
#include "features/auth/auth_controller.h"
#include "features/chat/calls/chat_unread.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/pbx_services/pbx_services.h"
#include "features/phone/phone_controller.h"

#include <QQmlEngine>

namespace vq {

ShellServices::ShellServices(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_in(std::move(inputs))
{
    connect(&m_in.collaboration, &CollaborationController::stateChanged, this, &ShellServices::changed);
    connect(&m_in.locale, &LocaleController::languageChanged, this, &ShellServices::changed);
    connect(&m_in.chatUnread, &ObservableBase::changed, this, &ShellServices::changed);
    connect(&m_in.voicemailUnread, &ObservableBase::changed, this, &ShellServices::changed);
    connect(&m_in.hasQueues, &ObservableBase::changed, this, &ShellServices::changed);
    // A session change repeats the load only once the summary has been asked for; before that it
    // loads nothing.
    connect(&m_in.session, &CollabSession::changed, this, [this] {
        if (m_summaryAsked)
            loadCallsSummary();
    });
}

ShellServices::~ShellServices() = default;

QList<ShellTab> ShellServices::currentTabs() const
{
    const ChatUnread &unread = m_in.chatUnread.value();
    return shellTabs(m_in.collaboration.state(), unread.messages + unread.calls, m_in.voicemailUnread.value());
}

QVariantList ShellServices::tabs() const
{
    const AppLocalizations &l10n = m_in.locale.l10n();
    const ChatUnread &unread = m_in.chatUnread.value();
    QVariantList out;
    for (const ShellTab &tab : currentTabs()) {
        QString badgeLabel;
        // The chat label needs messages and calls apart, not the sum in tab.badge: 3 and 2 rather
        // than 5. Any other badge is worded as voicemail, so a new kind of badged tab needs its
        // own case here.
        if (tab.badge > 0) {
            badgeLabel = tab.location == QLatin1String("/chat") ? chatUnreadLabel(l10n, unread.messages, unread.calls)
                                                                : l10n.voicemailUnreadCount(tab.badge);
        }
        out.append(QVariantMap{{QStringLiteral("location"), tab.location},
                               {QStringLiteral("icon"), tab.icon},
                               {QStringLiteral("label"), l10n.text(tab.labelKey)},
                               {QStringLiteral("badge"), tab.badge},
                               {QStringLiteral("badgeLabel"), badgeLabel}});
    }
    return out;
}

int ShellServices::selectedTab(const QString &path) const { return vq::selectedTab(currentTabs(), path); }

QString ShellServices::title(const QString &path) const
{
    return m_in.locale.l10n().text(shellTitleKey(currentTabs(), path));
}

QVariantList ShellServices::segments(const QString &path) const
{
    const AppLocalizations &l10n = m_in.locale.l10n();
    QVariantList out;
    for (const CallSegment &segment : callSegments(path, m_in.hasQueues.value(), m_in.voicemailUnread.value())) {
        QVariantMap option{{QStringLiteral("value"), segment.location},
                           {QStringLiteral("label"), l10n.text(segment.labelKey)},
                           {QStringLiteral("count"), segment.count}};
        if (segment.count > 0)
            option.insert(QStringLiteral("countLabel"), l10n.voicemailUnreadCount(segment.count));
        out.append(option);
    }
    return out;
}

bool ShellServices::showsNewConversation(const QString &path) const
{
    const CollaborationState &state = m_in.collaboration.state();
    // The order matters: chatEnabled() is tested before status is dereferenced. The accepted
    // notice must be at least as new as the current one: accepted 3 against notice 4 gives false,
    // 4 against 4 passes.
    return path == QLatin1String("/chat") && state.chatEnabled() && state.status->actor.has_value()
        && state.acceptedNoticeVersion >= state.status->notice.version;
}

void ShellServices::loadCallsSummary()
{
    m_summaryAsked = true;
    runDetached(m_in.voicemail.load(), "Reading voicemail");
    runDetached(m_in.queueWork.load(), "Reading the queue work");
}

void ShellServices::setShellShown(bool shown)
{
    // Counts the shells shown, so that with two of them, hiding one keeps the hold on
    // notifications. The floor of zero stops an extra hide from cancelling out the next show.
    m_shown = std::max(0, m_shown + (shown ? 1 : -1));
    if (m_shown > 0 && !m_notifications && m_in.holdChatNotifications)
        m_notifications = m_in.holdChatNotifications();
    else if (m_shown == 0)
        m_notifications.reset();
}

const Provider<ShellServices> shellServicesProvider{
    "shellServicesProvider", [](Scope &scope) {
        // Captures the scope by reference, so the scope must outlive any call of it. The watch is
        // made only when called, and shared_ptr<void> still destroys it as its real type when the
        // hold is reset.
        auto hold = [&scope]() -> std::shared_ptr<void> {
            return std::make_shared<Watch<ChatNotificationsController>>(scope.watch(chatNotificationsProvider));
        };
        return std::make_shared<ShellServices>(ShellServices::Inputs{
            scope.read(phoneControllerProvider), scope.read(authControllerProvider), scope.read(collaborationProvider),
            scope.read(localeControllerProvider), scope.read(appForegroundProvider), scope.read(clockProvider),
            scope.read(platformCapabilitiesProvider), scope.read(chatUnreadProvider),
            scope.read(voicemailUnreadProvider), scope.read(hasQueuesProvider), scope.read(voicemailProvider),
            scope.read(queueWorkProvider), scope.read(collabSessionProvider), hold});
    }};

PhoneStatusLineModel::PhoneStatusLineModel(QObject *parent)
    : QObject(parent)
{
}

PhoneStatusLineModel::~PhoneStatusLineModel()
{
    // Otherwise these would last until ~QObject, when m_grace is already destroyed, and a slot run
    // in between would use it.
    for (const QMetaObject::Connection &c : m_connections)
        disconnect(c);
}

void PhoneStatusLineModel::setServices(ShellServices *services)
{
    // The first services given stay for the model's life; later or null ones are ignored.
    if (m_services || !services)
        return;
    m_services = services;
    // Needed before the connections, since both slots use m_grace. Starting from the current state
    // gives a line that is ready now its grace at the first drop.
    m_grace = std::make_unique<PhoneLineGrace>(services->clock(), services->phone().state());
    m_connections.append(
        connect(&services->phone(), &PhoneController::stateChanged, this, &PhoneStatusLineModel::phoneChanged));
    // Account and language do not enter the grace, so their changes skip the update that phone and
    // foreground changes need.
    m_connections.append(
        connect(&services->auth(), &AuthController::stateChanged, this, &PhoneStatusLineModel::refresh));
    m_connections.append(
        connect(&services->locale(), &LocaleController::languageChanged, this, &PhoneStatusLineModel::refresh));
    m_connections.append(
        connect(&services->foreground(), &ObservableBase::changed, this, &PhoneStatusLineModel::phoneChanged));
    // Not kept in m_connections: the sender belongs to this model, and the connection ends with
    // it.
    connect(m_grace.get(), &PhoneLineGrace::expired, this, &PhoneStatusLineModel::refresh);
    refresh();
}

void PhoneStatusLineModel::componentComplete()
{
    // Services set beforehand win over the engine's Shell singleton. Without an engine the model
    // stays without services, and its line keeps the default values.
    if (m_services)
        return;
    if (QQmlEngine *engine = qmlEngine(this)) {
        const int id = qmlTypeId("Velloquin", 1, 0, "Shell");
        setServices(engine->singletonInstance<ShellServices *>(id));
    }
}

void PhoneStatusLineModel::retryLine()
{
    if (m_services)
        runDetached(m_services->phone().start(), "Starting the phone line again");
}

void PhoneStatusLineModel::phoneChanged()
{
    m_grace->update(m_services->phone().state(), m_services->foreground().value());
    refresh();
}

void PhoneStatusLineModel::refresh()
{
    const PhoneState &phone = m_services->phone().state();
    PhoneStatusLine line = describePhoneLine(phone, m_grace->inGrace(phone), m_services->auth().state(),
                                             m_services->locale().l10n(), m_services->platform());
    const bool problem = phoneProblemShown(phone);
    // During the grace a move from Ready to Connecting gives an equal line, so no signal is sent.
    if (line == m_line && problem == m_problemShown)
        return;
    m_line = std::move(line);
    m_problemShown = problem;
    Q_EMIT changed();
}

} // namespace vq
