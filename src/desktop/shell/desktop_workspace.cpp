/*
 * Gives QML the live state of the signed-in workspace, the layout answers as maps, and the phone
 * dock's actions. DesktopWorkspace relays the controllers' change signals and reads their values
 * when asked; it keeps its own copy of the call-screen and busy flags so that it can signal real
 * changes alone. Locations arrive as text and are parsed again on each call. A chosen availability
 * goes out in a detached task, and its result comes back through the auth controller's identity.
 * The dock model is inert until setScope has given it its controllers: its getters answer false or
 * empty and dial does nothing.
 */
#include "desktop/shell/desktop_workspace.h"

#include "app/router/app_router.h"
#include "app/router/app_routes.h"
#include "app/text/phone_number_format.h"
#include "core/detached_task.h"
#include "core/scope/observable.h"
#include "core/ui_thread.h"
#include "desktop/shell/desktop_shell_layout.h"
#include "desktop/tray/desktop_tray.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/chat/calls/chat_unread.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/contacts/directory.h"
#include "features/phone/phone_controller.h"
#include "features/phone/phone_messages.h"

#include <QQmlEngine>

namespace vq {

namespace {

QString sectionName(DesktopSection section)
{
    switch (section) {
    case DesktopSection::chat:
        return QStringLiteral("chat");
    case DesktopSection::calls:
        return QStringLiteral("calls");
    case DesktopSection::contacts:
        return QStringLiteral("contacts");
    case DesktopSection::files:
        return QStringLiteral("files");
    case DesktopSection::settings:
        return QStringLiteral("settings");
    case DesktopSection::call:
        break;
    }
    return QStringLiteral("call");
}

} // namespace

// Raises busy, sends the request and lowers busy again on success and on failure; the result tells
// whether the change was accepted. The coroutine holds its own copy of busy, but session and auth
// are references and must outlive the task.
Task<bool> setDesktopAvailability(AuthenticatedClient &session, AuthController &auth, EmployeeAvailability availability,
                                  std::function<void(bool)> busy)
{
    busy(true);
    AuthController *controller = &auth;
    // The identity that comes with the answer goes into the auth controller, where person() and
    // availability() read it.
    const std::function<void(MobileIdentity)> update = [controller](MobileIdentity identity) {
        controller->updateIdentity(std::move(identity));
    };
    bool accepted = false;
    try {
        Task<bool> sending = setAvailabilityWith(session.client(), update, availability);
        accepted = co_await std::move(sending);
    } catch (...) {
        // Without this a failed request would leave busy raised, and chooseAvailability would
        // ignore all later choices. The exception still goes on to the caller.
        busy(false);
        throw;
    }
    busy(false);
    co_return accepted;
}

DesktopWorkspace::DesktopWorkspace(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_in(inputs)
{
    VQ_ASSERT_UI_THREAD();
    // The flag is read before the signals are connected, so the first phoneChanged compares with a
    // real value and does not announce a change that never happened.
    m_showsCallScreen = m_in.phone.showsCallScreen();
    connect(&m_in.phone, &PhoneController::stateChanged, this, &DesktopWorkspace::phoneChanged);
    connect(&m_in.collaboration, &CollaborationController::stateChanged, this, &DesktopWorkspace::collaborationChanged);
    connect(&m_in.chatUnread, &ObservableBase::changed, this, &DesktopWorkspace::unreadChanged);
    connect(&m_in.auth, &AuthController::stateChanged, this, &DesktopWorkspace::personChanged);
    connect(&m_in.auth, &AuthController::unsavedReasonChanged, this, &DesktopWorkspace::unsavedReasonChanged);
}

DesktopWorkspace::~DesktopWorkspace() = default;

// The phone's state changes for many reasons; the signal goes out just when the answer of
// showsCallScreen flips.
void DesktopWorkspace::phoneChanged()
{
    const bool shows = m_in.phone.showsCallScreen();
    if (shows == m_showsCallScreen)
        return;
    m_showsCallScreen = shows;
    Q_EMIT showsCallScreenChanged();
}

bool DesktopWorkspace::chatEnabled() const { return m_in.collaboration.state().chatEnabled(); }

bool DesktopWorkspace::filesEnabled() const { return m_in.collaboration.state().filesEnabled(); }

// Chat can be used when it is enabled, the status names an actor and the current notice has been
// accepted: with notice version 3, an accepted version of 2 gives false and 3 gives true.
// chatEnabled() must stay first, as the tests after it dereference status.
bool DesktopWorkspace::chatUsable() const
{
    const CollaborationState &state = m_in.collaboration.state();
    return state.chatEnabled() && state.status->actor.has_value()
        && state.acceptedNoticeVersion >= state.status->notice.version;
}

int DesktopWorkspace::unreadMessages() const { return m_in.chatUnread.value().messages; }

int DesktopWorkspace::unreadCalls() const { return m_in.chatUnread.value().calls; }

// Gives nothing in any auth state but AuthSignedIn; personName() then falls back to an empty
// string and availability() to -1.
std::optional<NumberOwner> DesktopWorkspace::person() const
{
    if (const auto *signedIn = std::get_if<AuthSignedIn>(&m_in.auth.state()))
        return signedIn->identity.person;
    return std::nullopt;
}

QString DesktopWorkspace::personName() const
{
    const std::optional<NumberOwner> owner = person();
    return owner ? owner->displayName : QString();
}

QString DesktopWorkspace::primaryNumber() const
{
    if (const auto *signedIn = std::get_if<AuthSignedIn>(&m_in.auth.state()))
        return signedIn->identity.primaryNumber;
    return {};
}

// The enumerator as a number for QML. chooseAvailability relies on -1 standing for nobody.
int DesktopWorkspace::availability() const
{
    const std::optional<NumberOwner> owner = person();
    return owner ? int(owner->availability) : -1;
}

bool DesktopWorkspace::sessionUnsaved() const { return m_in.auth.unsavedReason().has_value(); }

QString DesktopWorkspace::unsavedReason() const { return m_in.auth.unsavedReason().value_or(QString()); }

// Flattens the location for QML. Optional fields that are not set become empty strings, so QML
// tests for emptiness and not for undefined.
QVariantMap DesktopWorkspace::parse(const QString &location) const
{
    const DesktopLocation l = DesktopLocation::parse(location);
    // Indexed by the enumerator's number, so the names must keep the order of DesktopCallsView,
    // and a new view needs its entry here.
    static const char *const views[] = {"history", "dialer", "conferences", "voicemail", "queues"};
    return {
        {QStringLiteral("section"), sectionName(l.section)},
        {QStringLiteral("conversationId"), l.conversationId.value_or(QString())},
        {QStringLiteral("threadRootId"), l.threadRootId.value_or(QString())},
        {QStringLiteral("details"), l.details},
        {QStringLiteral("newGroup"), l.newGroup},
        {QStringLiteral("search"), l.search},
        {QStringLiteral("spaceId"), l.spaceId.value_or(QString())},
        {QStringLiteral("folder"), l.folder.value_or(QString())},
        {QStringLiteral("trash"), l.trash},
        {QStringLiteral("callsView"), QString::fromLatin1(views[int(l.callsView)])},
        {QStringLiteral("callsPath"), desktopCallsViewPath(l.callsView)},
        {QStringLiteral("callsScreen"), desktopCallsViewScreen(l.callsView)},
        {QStringLiteral("transfer"), l.transfer},
        {QStringLiteral("add"), l.add},
        {QStringLiteral("listRoute"), l.listRoute()},
    };
}

bool DesktopWorkspace::isWide(double width) const { return desktopIsWide(width); }

QVariantMap DesktopWorkspace::chatLayout(const QString &location, double width) const
{
    const DesktopChatLayout layout = desktopChatLayout(DesktopLocation::parse(location), width);
    return {{QStringLiteral("searchOnly"), layout.searchOnly},
            {QStringLiteral("middle"), layout.middle},
            {QStringLiteral("thirdPane"), layout.thirdPane}};
}

QVariantMap DesktopWorkspace::narrowLayout(const QString &location, bool showsCallScreen) const
{
    const DesktopNarrowLayout layout = desktopNarrowLayout(DesktopLocation::parse(location), showsCallScreen);
    return {{QStringLiteral("kind"), layout.kind},
            {QStringLiteral("tabPath"), layout.tabPath},
            {QStringLiteral("tabScreen"), layout.tabScreen}};
}

// Joins the screen and key from desktopDetailFor with the page's url and its initial properties.
// Thread "r7" of conversation "c1" gives the screen "ThreadScreen", the key "r7" and, once that
// page is built, conversationId "c1" and rootId "r7".
QVariantMap DesktopWorkspace::detailFor(const QString &location) const
{
    const DesktopLocation parsed = DesktopLocation::parse(location);
    const DesktopDetail detail = desktopDetailFor(parsed);
    // The screen's initial properties: its ids, given only to a screen that is built (a stand-in page
    // has none of them).
    QVariantMap properties;
    if (!detail.screen.isEmpty() && !m_in.router.pageUrlOf(detail.screen).isEmpty()) {
        if (parsed.conversationId)
            properties.insert(QStringLiteral("conversationId"), *parsed.conversationId);
        if (detail.screen == QLatin1String("ThreadScreen"))
            properties.insert(QStringLiteral("rootId"), parsed.threadRootId.value_or(QString()));
        if (parsed.spaceId)
            properties.insert(QStringLiteral("spaceId"), *parsed.spaceId);
        if (detail.screen == QLatin1String("FolderScreen"))
            properties.insert(QStringLiteral("folderId"), parsed.folder.value_or(QString()));
    }
    // No screen means an empty url. Going through screenUrl here could put the placeholder page
    // where nothing should stand.
    return {{QStringLiteral("screen"), detail.screen},
            {QStringLiteral("key"), detail.key},
            {QStringLiteral("url"), detail.screen.isEmpty() ? QUrl() : screenUrl(detail.screen)},
            {QStringLiteral("properties"), properties}};
}

// A screen name the router has no page for gets the placeholder page, so a pane that has a screen
// name still has something to load.
QUrl DesktopWorkspace::screenUrl(const QString &screen) const
{
    const QUrl url = m_in.router.pageUrlOf(screen);
    return url.isEmpty() ? m_in.router.pageUrlOf(QStringLiteral("PlaceholderPage")) : url;
}

QString DesktopWorkspace::folderLocation(const QString &spaceId) const { return AppRoutes::folder(spaceId); }

void DesktopWorkspace::go(const QString &location) { m_in.router.go(location); }

void DesktopWorkspace::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

// The number comes from QML, so its range is checked before it is cast to the enum; this relies on
// available being the lowest enumerator and offline the highest. A choice made while another is
// being sent is dropped, not queued.
void DesktopWorkspace::chooseAvailability(int chosen)
{
    if (chosen < int(EmployeeAvailability::available) || chosen > int(EmployeeAvailability::offline) || m_busy)
        return;
    // Choosing the current value sends nothing, and neither does a choice while there is no person
    // to set it for.
    if (chosen == availability() || availability() < 0)
        return;
    runDetached(sendAvailability(EmployeeAvailability(chosen)), "Setting the availability");
}

// Runs detached, so the workspace may be destroyed before the request ends. The busy callback
// therefore carries its own alive token and checks it before it touches this.
Task<> DesktopWorkspace::sendAvailability(EmployeeAvailability chosen)
{
    const TaskGuard::Alive alive = m_tasks.alive();
    const std::function<void(bool)> busy = [this, alive](bool value) {
        if (alive)
            setBusy(value);
    };
    // The result is not shown: the new availability arrives with the identity, a refusal keeps the old.
    Task<bool> sending = setDesktopAvailability(m_in.session, m_in.auth, chosen, busy);
    co_await m_tasks(std::move(sending));
}

// -- the phone dock ----------------------------------------------------------------------------------

struct DesktopPhoneDockModel::Parts {
    PhoneController &phone;
    AuthController &auth;
    // Read at the moment of dialling. No property depends on it, so its changes are not connected
    // to changed.
    Watch<Team> team;
};

DesktopPhoneDockModel::DesktopPhoneDockModel(QObject *parent)
    : QObject(parent)
{
}

DesktopPhoneDockModel::~DesktopPhoneDockModel() = default;

// The first scope stays for the model's life. A second call returns at once; otherwise it would
// replace the parts and connect a further set of signals.
void DesktopPhoneDockModel::setScope(Scope &scope)
{
    if (m_parts)
        return;
    m_parts.reset(
        new Parts{scope.read(phoneControllerProvider), scope.read(authControllerProvider), scope.watch(teamProvider)});
    connect(&m_parts->phone, &PhoneController::stateChanged, this, &DesktopPhoneDockModel::changed);
    connect(&m_parts->auth, &AuthController::stateChanged, this, &DesktopPhoneDockModel::changed);
    // Bindings read before this point saw the empty answers, so they have to be told to read
    // again.
    Q_EMIT changed();
}

// QML calls this once the object's properties are set. An object made outside QML has no engine
// here and needs setScope called directly.
void DesktopPhoneDockModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        setScope(Scope::of(*engine));
}

bool DesktopPhoneDockModel::canDial() const { return m_parts && m_parts->phone.canDial(); }

// A ready status is not enough: an error still held in the phone's state makes this false.
bool DesktopPhoneDockModel::ready() const
{
    return m_parts && m_parts->phone.state().status == PhoneStatus::Ready && !m_parts->phone.state().error;
}

// Empty without a scope, when signed out, and when the identity has no primary number, so the
// formatter is not given an empty string.
QString DesktopPhoneDockModel::ownNumber() const
{
    if (!m_parts)
        return {};
    if (const auto *signedIn = std::get_if<AuthSignedIn>(&m_parts->auth.state())) {
        if (!signedIn->identity.primaryNumber.isEmpty())
            return formatPhoneNumber(signedIn->identity.primaryNumber);
    }
    return {};
}

// When pbxConnectionError gives no verdict on the error, the note stays hidden.
bool DesktopPhoneDockModel::ringingNote() const
{
    return m_parts && pbxConnectionError(m_parts->phone.state().error).value_or(false);
}

// Changes nothing in the model: the text and selection come in, and the new ones go back for the
// caller to apply. The first character of key counts; an empty key is passed on as a null QChar,
// because at(0) needs a character to read.
QVariantMap DesktopPhoneDockModel::press(const QString &text, int start, int end, const QString &key) const
{
    const DialBoxValue value = pressDockKey(DialBoxValue{text, start, end}, key.isEmpty() ? QChar() : key.at(0));
    return {{QStringLiteral("text"), value.text},
            {QStringLiteral("start"), value.selectionStart},
            {QStringLiteral("end"), value.selectionEnd}};
}

// Returns "called" once the call has been handed to the phone, "nobody" when the text matches no
// one, and an empty string when nothing was done.
QString DesktopPhoneDockModel::dial(const QString &text)
{
    if (!m_parts || !canDial())
        return {};
    const AsyncValue<QList<TeamMember>> &team = m_parts->team->state();
    // While the team is loading or has failed, an empty list is passed, so a dial does not wait
    // for it and goes by the text alone.
    const DockDial target =
        dockDialTarget(text, team.loading || team.hasError() ? QList<TeamMember>{} : team.valueOrEmpty());
    if (std::holds_alternative<DockNobodyFound>(target))
        return QStringLiteral("nobody");
    // Any target that is neither a call nor "nobody found" ends here without a call.
    const auto *call = std::get_if<DockCall>(&target);
    if (!call)
        return {};
    m_parts->phone.placeCall(call->number, call->name.value_or(QString()));
    return QStringLiteral("called");
}

} // namespace vq
