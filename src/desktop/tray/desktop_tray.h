#pragma once
// The icon in the notification area: its tooltip names the program and the phone's state, its menu
// shows who is signed in, sets the availability, dials, opens the window or the settings, and quits.
// On Linux the icon is a StatusNotifierItem with its menu over D-Bus.

#include "core/api_client.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "desktop/tray/tray_entries.h"
#include "features/auth/auth_models.h"

#include <QIcon>
#include <QObject>

#include "core/task.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace vq {

class AuthController;
class AuthenticatedClient;
class DesktopWindow;
class PhoneController;
class Texts;

// The tray-icon service.
class DesktopTrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void show(bool macOS) = 0;
    // Sets the tooltip, then replaces the whole menu.
    virtual void update(const QString &toolTip, const std::vector<DesktopTrayEntry> &entries) = 0;

Q_SIGNALS:
    // The key of a chosen menu entry.
    void selected(const QString &key);
};

// QSystemTrayIcon with a QMenu. Without a QApplication (tests of other parts) it shows nothing.
class QtTrayIcon final : public DesktopTrayIcon {
    Q_OBJECT
public:
    explicit QtTrayIcon(QObject *parent = nullptr);
    ~QtTrayIcon() override;
    void show(bool macOS) override;
    void update(const QString &toolTip, const std::vector<DesktopTrayEntry> &entries) override;

    QSystemTrayIcon *icon() const { return m_icon.get(); }

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    // What the menu shows.
    std::optional<std::vector<DesktopTrayEntry>> m_entries;
};

// The tray's image: "assets/desktop/tray.ico" (the brand mark at the sizes the notification areas ask
// for); on macOS "assets/desktop/tray-template.png", a black template the system tints for the menu bar.
QIcon trayImage(bool macOS);

// Sets the availability through the account API and hands the returned identity on. False without a
// client or when the PBX refuses; other errors reach the caller.
Task<bool> setAvailabilityWith(std::optional<ApiClient> client, std::function<void(MobileIdentity)> updateIdentity,
                               EmployeeAvailability availability);

// Where the tray's "dial" and "settings" go; bound by the composition root to the router.
struct DesktopTrayNavigation {
    std::function<void(const QString &location)> go;
};
extern const Provider<DesktopTrayNavigation> desktopTrayNavigationProvider;

class DesktopTray : public QObject {
    Q_OBJECT
public:
    DesktopTray(DesktopTrayIcon &icon, AuthController &auth, PhoneController &phone, Texts &texts,
                AuthenticatedClient &client, DesktopWindow &window, DesktopTrayNavigation navigation, bool macOS,
                QObject *parent = nullptr);

    void refresh();

private:
    void select(const QString &key);

    DesktopTrayIcon &m_icon;
    AuthController &m_auth;
    PhoneController &m_phone;
    Texts &m_texts;
    AuthenticatedClient &m_client;
    DesktopWindow &m_window;
    DesktopTrayNavigation m_navigation;
};

extern const Provider<DesktopTrayIcon> desktopTrayIconProvider;
// Created once by the desktop frame; lives for the process.
extern const Provider<DesktopTray> desktopTrayProvider;

} // namespace vq
