#pragma once
// What the desktop workspace's views read (the DesktopWorkspace singleton in QML): the layout answers
// of desktop_shell_layout for a location and a width, the one boolean of a call on screen (notified
// only when it flips, so that a running call's changes rebuild no layout or column), the rail's
// sections and unread count, the signed-in person with their availability, and setting it; and whether
// the sign-in is kept only for this run.
//
// DesktopPhoneDockModel is the phone dock's side: one per dock, holding the team list while it lives.

#include "core/scope/scope.h"
#include "core/task.h"
#include "core/task_guard.h"
#include "desktop/shell/desktop_shell_layout.h"
#include "desktop/shell/phone_dock.h"
#include "features/auth/auth_models.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vq {

class AppRouter;
class AuthController;
class AuthenticatedClient;
class CollaborationController;
class PhoneController;
class Team;
struct ChatUnread;
template <typename T> class Observable;

// Sends the chosen availability (busy(true) before, busy(false) after, also on failure) and completes
// with whether the PBX took it; the new identity reaches the auth state on success.
Task<bool> setDesktopAvailability(AuthenticatedClient &session, AuthController &auth, EmployeeAvailability availability,
                                  std::function<void(bool)> busy);

class DesktopWorkspace : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsCallScreen READ showsCallScreen NOTIFY showsCallScreenChanged)
    Q_PROPERTY(bool chatEnabled READ chatEnabled NOTIFY collaborationChanged)
    Q_PROPERTY(bool filesEnabled READ filesEnabled NOTIFY collaborationChanged)
    // Enabled, the user a chat actor, the notice accepted: the new-conversation button is offered.
    Q_PROPERTY(bool chatUsable READ chatUsable NOTIFY collaborationChanged)
    Q_PROPERTY(int unreadMessages READ unreadMessages NOTIFY unreadChanged)
    Q_PROPERTY(int unreadCalls READ unreadCalls NOTIFY unreadChanged)
    // The signed-in person: display name (empty without one), primary number, availability as its
    // number in EmployeeAvailability or -1 when not known; busy while a change is sent.
    Q_PROPERTY(QString personName READ personName NOTIFY personChanged)
    Q_PROPERTY(QString primaryNumber READ primaryNumber NOTIFY personChanged)
    Q_PROPERTY(int availability READ availability NOTIFY personChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Why the signed-in session could not be kept in the system's password store (its own words), or
    // empty when it is kept: the shell then says the sign-in lasts only until the application closes.
    Q_PROPERTY(bool sessionUnsaved READ sessionUnsaved NOTIFY unsavedReasonChanged)
    Q_PROPERTY(QString unsavedReason READ unsavedReason NOTIFY unsavedReasonChanged)
public:
    struct Inputs {
        PhoneController &phone;
        AuthController &auth;
        AuthenticatedClient &session;
        CollaborationController &collaboration;
        Observable<ChatUnread> &chatUnread;
        AppRouter &router;
    };
    explicit DesktopWorkspace(Inputs inputs, QObject *parent = nullptr);
    ~DesktopWorkspace() override;

    bool showsCallScreen() const { return m_showsCallScreen; }
    bool chatEnabled() const;
    bool filesEnabled() const;
    bool chatUsable() const;
    int unreadMessages() const;
    int unreadCalls() const;
    QString personName() const;
    QString primaryNumber() const;
    int availability() const;
    bool busy() const { return m_busy; }
    bool sessionUnsaved() const;
    QString unsavedReason() const;

    // {section, conversationId, threadRootId, details, newGroup, search, spaceId, folder, trash,
    // callsView, transfer, add, listRoute}; ids are empty strings when absent.
    Q_INVOKABLE QVariantMap parse(const QString &location) const;
    Q_INVOKABLE bool isWide(double width) const;
    // {searchOnly, middle, thirdPane}
    Q_INVOKABLE QVariantMap chatLayout(const QString &location, double width) const;
    // {kind, tabPath, tabScreen}; showsCallScreen: the one observed above, passed so bindings follow it.
    Q_INVOKABLE QVariantMap narrowLayout(const QString &location, bool showsCallScreen) const;
    // {screen, key, url, properties}: the detail pane's screen for the location (url empty when it has
    // none) and its initial properties.
    Q_INVOKABLE QVariantMap detailFor(const QString &location) const;
    Q_INVOKABLE QUrl screenUrl(const QString &screen) const;
    Q_INVOKABLE QString railBadge(int count) const { return desktopRailBadge(count); }
    Q_INVOKABLE QString folderLocation(const QString &spaceId) const;
    // Replaces the location (workspace pages are never pushed).
    Q_INVOKABLE void go(const QString &location);
    // Sends the chosen availability unless it is the one set or a change is under way.
    Q_INVOKABLE void chooseAvailability(int availability);

Q_SIGNALS:
    void showsCallScreenChanged();
    void collaborationChanged();
    void unreadChanged();
    void personChanged();
    void busyChanged();
    void unsavedReasonChanged();

private:
    void phoneChanged();
    void setBusy(bool busy);
    Task<> sendAvailability(EmployeeAvailability availability);
    std::optional<NumberOwner> person() const;

    Inputs m_in;
    bool m_showsCallScreen = false;
    bool m_busy = false;
    TaskGuard m_tasks;
};

// One phone dock's side for QML:
//     DesktopPhoneDockModel { id: dock }  ...  dock.canDial, dock.ready, dock.dial(box.text)
class DesktopPhoneDockModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Status ready or connecting: the box, keys and call buttons work.
    Q_PROPERTY(bool canDial READ canDial NOTIFY changed)
    // Status ready without a phone error: the dock's own ready row instead of the status banner.
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    // The user's primary number, formatted; empty when not known.
    Q_PROPERTY(QString ownNumber READ ownNumber NOTIFY changed)
    // The phone error is a problem of the connection to the PBX: the ringing note is shown.
    Q_PROPERTY(bool ringingNote READ ringingNote NOTIFY changed)
public:
    explicit DesktopPhoneDockModel(QObject *parent = nullptr);
    ~DesktopPhoneDockModel() override;

    // Tests pass what QML takes from the engine's scope.
    void setScope(Scope &scope);

    bool canDial() const;
    bool ready() const;
    QString ownNumber() const;
    bool ringingNote() const;

    // {text, start, end}: the key typed at the selection (start or end negative: a box never focused).
    Q_INVOKABLE QVariantMap press(const QString &text, int start, int end, const QString &key) const;
    Q_INVOKABLE QString keypadFiltered(const QString &text) const { return vq::keypadFiltered(text); }
    // "" for a blank box (nothing happens), "called" after the call request (the box is to be
    // cleared), "nobody" when a name matches no colleague (the text stays).
    Q_INVOKABLE QString dial(const QString &text);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace vq
