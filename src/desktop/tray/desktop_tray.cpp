/*
 * Keeps the notification-area icon in step with the sign-in, phone and language states, and
 * carries out what is chosen in its menu. Changes in those states lead to a refresh, which
 * rebuilds the tooltip and the list of entries and hands both to the icon. The icon compares the
 * list with the last one and touches the menu only as far as needed. A chosen entry comes back as
 * its key, which is turned into a detached task on the window, the router or the account API.
 */
#include "desktop/tray/desktop_tray.h"

#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/platform_capabilities.h"
#include "core/ui_thread.h"
#include "desktop/window/desktop_window.h"
#include "features/auth/auth_api.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>

namespace vq {

namespace {

const QString trayIco = QStringLiteral(":/qt/qml/Velloquin/assets/desktop/tray.ico");
const QString trayTemplate = QStringLiteral(":/qt/qml/Velloquin/assets/desktop/tray-template.png");

// The phone's triple the tray follows: status, error, and whether a call is active.
auto phoneTriple(const PhoneState &state) { return std::tuple(state.status, state.error, state.showsCallScreen()); }

// The navigation and the location are taken by value because the task outlives the click that
// started it; the window is a reference and must live until the task ends.
Task<> bringToFrontAndGo(DesktopWindow &window, DesktopTrayNavigation navigation, QString location)
{
    // The window comes up first; if that throws, the location stays as it was.
    co_await window.bringToFront();
    navigation.go(location);
}

// The result is not shown: a refused change leaves the identity and the menu as they were.
Task<> setAvailabilityFromTray(std::optional<ApiClient> client, AuthController *auth, EmployeeAvailability availability)
{
    co_await setAvailabilityWith(
        std::move(client), [auth](MobileIdentity identity) { auth->updateIdentity(std::move(identity)); },
        availability);
}

// Entries that differ only in their labels, enabled states and ticks: the menu's items can be kept.
bool sameShape(const std::vector<DesktopTrayEntry> &a, const std::vector<DesktopTrayEntry> &b)
{
    // Compares position by position, and lists of different length differ. A tick going from true
    // to false keeps the shape, while a check box becoming a plain entry does not.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DesktopTrayEntry &x, const DesktopTrayEntry &y) {
        return x.separator == y.separator && x.key == y.key && x.checked.has_value() == y.checked.has_value();
    });
}

void applyEntry(QAction &action, const DesktopTrayEntry &entry)
{
    action.setText(entry.label);
    action.setEnabled(entry.enabled);
    // Check boxes are only ever turned on here. That is enough for a reused item, since sameShape
    // made sure the entry had a check box before if it has one now, and the reverse.
    if (entry.checked) {
        action.setCheckable(true);
        action.setChecked(*entry.checked);
    }
}

} // namespace

QIcon trayImage(bool macOS)
{
    QIcon icon(macOS ? trayTemplate : trayIco);
    // A mask image lets macOS colour the icon to suit a light or dark menu bar.
    icon.setIsMask(macOS);
    return icon;
}

QtTrayIcon::QtTrayIcon(QObject *parent)
    : DesktopTrayIcon(parent)
{
    // QMenu is a widget and needs a QApplication. Without one both pointers stay null, which is
    // what show and update test for.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    m_menu = std::make_unique<QMenu>();
    m_icon = std::make_unique<QSystemTrayIcon>();
    // The icon does not take ownership of the menu. The header declares the menu first, so the
    // icon is destroyed before the menu it points to.
    m_icon->setContextMenu(m_menu.get());
    // Either button opens the menu; a release alone does nothing.
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            m_menu->popup(QCursor::pos());
    });
}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, and unique_ptr
// needs the complete types to delete them.
QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::show(bool macOS)
{
    if (!m_icon)
        return;
    m_icon->setIcon(trayImage(macOS));
    m_icon->show();
}

void QtTrayIcon::update(const QString &toolTip, const std::vector<DesktopTrayEntry> &entries)
{
    if (!m_icon)
        return;
    m_icon->setToolTip(toolTip);
    // Before the first update the optional is empty and equals no list, so even an empty list goes
    // through.
    if (m_entries == entries)
        return;
    // The items stay while only their texts and ticks change: a new item has a new id on the desktop's
    // menu service, and a click already on its way to the old one would be lost.
    if (m_entries && sameShape(*m_entries, entries)) {
        // Each entry added exactly one action, separators included, so entry i and action i belong
        // together.
        const QList<QAction *> actions = m_menu->actions();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].separator)
                applyEntry(*actions[qsizetype(i)], entries[i]);
        }
        m_entries = entries;
        return;
    }
    m_entries = entries;
    // Also deletes the old actions, which the menu owns, and with them their connections.
    m_menu->clear();
    for (const DesktopTrayEntry &entry : entries) {
        if (entry.separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(entry.label);
        applyEntry(*action, entry);
        // An entry without a key can be shown but reports nothing when chosen.
        if (!entry.key.isEmpty()) {
            // Copied because the connection outlives the list of entries.
            const QString key = entry.key;
            connect(action, &QAction::triggered, this, [this, key] { Q_EMIT selected(key); });
        }
    }
}

Task<bool> setAvailabilityWith(std::optional<ApiClient> client, std::function<void(MobileIdentity)> updateIdentity,
                               EmployeeAvailability availability)
{
    // No client means nobody to ask for; the call ends without touching the identity.
    if (!client)
        co_return false;
    AccountApi api(*client);
    try {
        MobileIdentity identity = co_await api.setAvailability(availability);
        // Runs only after the server accepted the change, with the identity it returned, so the
        // tick moves by way of the new auth state.
        updateIdentity(std::move(identity));
    } catch (const ApiException &) {
        co_return false;
    }
    co_return true;
}

const Provider<DesktopTrayNavigation> desktopTrayNavigationProvider{
    "desktopTrayNavigationProvider", [](Scope &) -> std::shared_ptr<DesktopTrayNavigation> {
        throw ScopeError("desktopTrayNavigationProvider is bound by the composition root");
    }};

DesktopTray::DesktopTray(DesktopTrayIcon &icon, AuthController &auth, PhoneController &phone, Texts &texts,
                         AuthenticatedClient &client, DesktopWindow &window, DesktopTrayNavigation navigation,
                         bool macOS, QObject *parent)
    : QObject(parent)
    , m_icon(icon)
    , m_auth(auth)
    , m_phone(phone)
    , m_texts(texts)
    , m_client(client)
    , m_window(window)
    , m_navigation(std::move(navigation))
{
    VQ_ASSERT_UI_THREAD();
    m_icon.show(macOS);
    connect(&m_auth, &AuthController::stateChanged, this, &DesktopTray::refresh);
    connect(&m_texts, &Texts::languageChanged, this, &DesktopTray::refresh);
    // The lambda keeps the last triple it saw, so phone changes outside the status, the error and
    // the active call do not rebuild the tray.
    connect(&m_phone, &PhoneController::stateChanged, this, [this, last = phoneTriple(m_phone.state())]() mutable {
        const auto now = phoneTriple(m_phone.state());
        if (now == last)
            return;
        last = now;
        refresh();
    });
    // Fills the menu once from the current states, since the signals only report later changes.
    refresh();
    connect(&m_icon, &DesktopTrayIcon::selected, this, &DesktopTray::select);
}

void DesktopTray::refresh()
{
    const AppLocalizations &l10n = lookupAppLocalizations(m_texts.language());
    // Rebuilds everything from the current states, so it can be called at any time and as often as
    // needed; the icon sorts out what differs.
    m_icon.update(trayToolTip(l10n, m_phone.state()), desktopTrayEntries(l10n, m_auth.state(), m_phone.state()));
}

// The keys must match those given out by desktopTrayEntries; an unknown key is ignored.
void DesktopTray::select(const QString &key)
{
    if (key == QLatin1String("open")) {
        runDetached(m_window.bringToFront(), "Bringing the window to the front");
    } else if (key == QLatin1String("dial") || key == QLatin1String("settings")) {
        const QString location = key == QLatin1String("dial") ? QStringLiteral("/dialer") : QStringLiteral("/account");
        runDetached(bringToFrontAndGo(m_window, m_navigation, location), "Opening from the tray");
    } else if (key == QLatin1String("quit")) {
        runDetached(m_window.quit(), "Quitting from the tray");
    } else if (const std::optional<EmployeeAvailability> availability = trayAvailabilityOf(key)) {
        // The client is fetched at the moment of the click, so it fits whoever is signed in then.
        runDetached(setAvailabilityFromTray(m_client.client(), &m_auth, *availability),
                    "Setting the availability from the tray");
    }
}

const Provider<DesktopTrayIcon> desktopTrayIconProvider{"desktopTrayIconProvider",
                                                        [](Scope &) { return std::make_shared<QtTrayIcon>(); }};

const Provider<DesktopTray> desktopTrayProvider{
    "desktopTrayProvider", [](Scope &scope) {
        return std::make_shared<DesktopTray>(scope.read(desktopTrayIconProvider), scope.read(authControllerProvider),
                                             scope.read(phoneControllerProvider), scope.read(textsProvider),
                                             scope.read(authenticatedClientProvider), scope.read(desktopWindowProvider),
                                             scope.read(desktopTrayNavigationProvider),
                                             scope.read(platformCapabilitiesProvider).os == AppOs::macos);
    }};

} // namespace vq
