#pragma once
// What the phone tab shell reads of the areas (the Shell singleton in QML): its tabs, title and call
// switch in the language in force, the calls summary load, and the inputs of its status line.

#include "app/shell/phone_status_line.h"
#include "app/shell/shell_tabs.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>

#include <functional>

namespace vq {

class AuthController;
class ChatNotificationsController;
class CollabSession;
class CollaborationController;
class LocaleController;
class PhoneController;
class QueueWorkController;
class VoicemailController;
struct ChatUnread;
struct PlatformCapabilities;

class ShellServices : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        PhoneController &phone;
        AuthController &auth;
        CollaborationController &collaboration;
        LocaleController &locale;
        Observable<bool> &foreground;
        Clock &clock;
        const PlatformCapabilities &platform;
        Observable<ChatUnread> &chatUnread;
        Observable<int> &voicemailUnread;
        Observable<bool> &hasQueues;
        VoicemailController &voicemail;
        QueueWorkController &queueWork;
        // Its changes (a session's client arriving) read an asked-for calls summary again.
        CollabSession &session;
        // Keeps the chat notifications alive while held.
        std::function<std::shared_ptr<void>()> holdChatNotifications;
    };
    explicit ShellServices(Inputs inputs, QObject *parent = nullptr);
    ~ShellServices() override;

    // [{location, icon, label, badge, badgeLabel}]
    Q_INVOKABLE QVariantList tabs() const;
    Q_INVOKABLE int selectedTab(const QString &path) const;
    Q_INVOKABLE QString title(const QString &path) const;
    Q_INVOKABLE bool isCallPage(const QString &path) const { return vq::isCallPage(path); }
    // [{value, label, count, countLabel}], value being the location.
    Q_INVOKABLE QVariantList segments(const QString &path) const;
    // The New conversation button: on "/chat" for a chat user who has accepted the notice.
    Q_INVOKABLE bool showsNewConversation(const QString &path) const;
    // Asks voicemail and then queue work to load (the calls summary). Once asked, they are read again
    // whenever a session's client arrives: asked before a restored session, the first read does nothing.
    Q_INVOKABLE void loadCallsSummary();
    // A shell is shown (true) or gone (false); chat notifications live while any is shown.
    Q_INVOKABLE void setShellShown(bool shown);

    PhoneController &phone() const { return m_in.phone; }
    AuthController &auth() const { return m_in.auth; }
    Observable<bool> &foreground() const { return m_in.foreground; }
    Clock &clock() const { return m_in.clock; }
    LocaleController &locale() const { return m_in.locale; }
    const PlatformCapabilities &platform() const { return m_in.platform; }

Q_SIGNALS:
    // Tabs, titles or segments may read differently.
    void changed();

private:
    QList<ShellTab> currentTabs() const;

    Inputs m_in;
    int m_shown = 0;
    bool m_summaryAsked = false;
    std::shared_ptr<void> m_notifications;
};

extern const Provider<ShellServices> shellServicesProvider;

// One phone status line for QML: created with each banner, so that each has its own grace.
//     PhoneStatusLineModel { id: line }  ...  line.label, line.tone, line.retry, line.retryLine()
class PhoneStatusLineModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString tone READ tone NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool retry READ retry NOTIFY changed)
    // The sound devices are the way on (a microphone or speaker that could not be opened).
    Q_PROPERTY(bool soundDevices READ soundDevices NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool problemShown READ problemShown NOTIFY changed)
public:
    explicit PhoneStatusLineModel(QObject *parent = nullptr);
    ~PhoneStatusLineModel() override;

    // The services; QML leaves them to the engine's Shell singleton.
    void setServices(ShellServices *services);

    QString label() const { return m_line.label; }
    QString tone() const { return m_line.tone; }
    bool busy() const { return m_line.busy(); }
    bool retry() const { return m_line.retry; }
    bool soundDevices() const { return m_line.soundDevices; }
    QString detail() const { return m_line.detail; }
    bool problemShown() const { return m_problemShown; }

    // Starts the line again.
    Q_INVOKABLE void retryLine();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    void phoneChanged();
    void refresh();

    ShellServices *m_services = nullptr;
    std::unique_ptr<PhoneLineGrace> m_grace;
    PhoneStatusLine m_line;
    bool m_problemShown = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace vq
