#pragma once
// Chat notices: when a message that arrives live becomes a system notice and what it says (the sender
// or only the product's name, and whether the user was mentioned; never the text), and the controller
// that ties the chat push gateway to the application: a clicked notice opens its conversation once the
// collaboration status is known, and the push registration follows the token and the link once the
// user has allowed notices.

#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_push_gateway.h"
#include "features/chat/sync/chat_message_listener.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vq {

class ActiveConversation;
class AppLocalizations;
class ChatPushRegistration;
class CollaborationController;
class CollaborationLinkController;
struct CollaborationStatus;
template <typename T> class Observable;

struct ChatNotice {
    QString title;
    QString body;
    friend bool operator==(const ChatNotice &, const ChatNotice &) = default;
};

// The notice a live message raises, or none: none for a conversation that notifies of nothing, of a
// conversation that notifies of mentions when the message does not mention the user, of the
// conversation on screen, or during a call. The title is "Velloquin" for generic previews (or without
// a status), else the author's name and number label; the body says whether the user was mentioned.
std::optional<ChatNotice> chatNoticeFor(const AppLocalizations &l10n, const Message &message,
                                        const std::optional<Conversation> &conversation,
                                        const std::optional<CollaborationStatus> &status,
                                        const std::optional<QString> &activeConversation, bool inCall);

// Opens a location in place of the current one; the composition root binds it to the router.
using ChatOpenLocation = std::function<void(const QString &location)>;
extern const Provider<ChatOpenLocation> chatOpenLocationProvider;

class ChatNotificationsController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        ChatPushGateway *gateway = nullptr;
        CollaborationController *collaboration = nullptr;
        CollaborationLinkController *link = nullptr;
        ActiveConversation *active = nullptr;
        Observable<bool> *foreground = nullptr;
        ChatPushRegistration *registration = nullptr;
        ChatOpenLocation open;
    };

    // Connects nothing when the gateway is not available.
    explicit ChatNotificationsController(Dependencies dependencies);
    ~ChatNotificationsController() override;

    // The first call asks for permission to show notices and, when granted, registers for pushes;
    // later calls do nothing.
    void activate();
    bool activated() const { return m_activated; }

private:
    void open(const ChatOpenRequest &request);
    void flush();
    bool statusKnown() const;
    Task<> runActivate();
    Task<> sync();
    Task<> takePending();
    Task<> tellActive();

    Dependencies m_deps;
    bool m_activated = false;
    bool m_knewStatus = false;
    bool m_wasReady = false;
    std::optional<ChatOpenRequest> m_pending;
    TaskGuard m_tasks;
};

// Kept for the process; made when the conversation list or the phone tab shell first reads it.
extern const Provider<ChatNotificationsController> chatNotificationsProvider;

} // namespace vq
