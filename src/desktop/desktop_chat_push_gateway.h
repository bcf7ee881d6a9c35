#pragma once
// The chat-notice gateway of desktop systems: a chat message becomes a system notice (one per
// conversation, a newer replacing the older), none while do-not-disturb is on, silent while chat
// sound is off; a click on it asks the chat to open its conversation. There is no push token.

#include "core/task_guard.h"
#include "desktop/system/desktop_system.h"
#include "features/chat/data/chat_push_gateway.h"

#include <QHash>

#include <functional>
#include <memory>

namespace vq {

class DesktopChatPushGateway final : public ChatPushGateway {
    Q_OBJECT
public:
    // isQuiet: whether do-not-disturb is on now; chatSoundOn: whether chat notices make a sound. Both
    // are asked at the moment a message arrives.
    DesktopChatPushGateway(std::shared_ptr<DesktopSystem> system, std::function<bool()> isQuiet,
                           std::function<bool()> chatSoundOn, QObject *parent = nullptr);

    bool isAvailable() const override { return true; }
    Task<std::optional<QString>> token() override;
    Task<std::optional<QString>> pushKey() override;
    PushTokenKind tokenKind() const override { return PushTokenKind::apns; }
    Task<std::optional<ChatOpenRequest>> takeOpenRequest() override;
    Task<bool> requestPermission() override;
    Task<> showMessage(QString body, QString conversationId, QString title) override;
    Task<> activeConversationChanged() override;

private:
    std::shared_ptr<DesktopSystem> m_system;
    std::function<bool()> m_isQuiet;
    std::function<bool()> m_chatSoundOn;
    // Notice id to conversation id; kept, so that an old notice still opens its conversation.
    QHash<QString, QString> m_conversationsByNotice;
    TaskGuard m_tasks;
};

} // namespace vq
