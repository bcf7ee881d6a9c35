/*
 * Turns chat messages into system notices and clicks on them into open requests. showMessage
 * records which conversation a notice id stands for, then hands the notice to the DesktopSystem;
 * the handler set up in the constructor looks the id up again when an event comes back.
 */
#include "desktop/desktop_chat_push_gateway.h"

#include "core/ui_thread.h"

namespace vq {

DesktopChatPushGateway::DesktopChatPushGateway(std::shared_ptr<DesktopSystem> system, std::function<bool()> isQuiet,
                                               std::function<bool()> chatSoundOn, QObject *parent)
    : ChatPushGateway(parent)
    , m_system(std::move(system))
    , m_isQuiet(std::move(isQuiet))
    , m_chatSoundOn(std::move(chatSoundOn))
{
    VQ_ASSERT_UI_THREAD();
    connect(m_system.get(), &DesktopSystem::noticeEvent, this, [this](const DesktopNoticeEvent &event) {
        // Ids that showMessage did not record are ignored.
        const auto found = m_conversationsByNotice.constFind(event.id);
        if (found != m_conversationsByNotice.constEnd())
            Q_EMIT openRequested(ChatOpenRequest{*found, false});
    });
}

Task<std::optional<QString>> DesktopChatPushGateway::token() { co_return std::nullopt; }

Task<std::optional<QString>> DesktopChatPushGateway::pushKey() { co_return std::nullopt; }

Task<std::optional<ChatOpenRequest>> DesktopChatPushGateway::takeOpenRequest() { co_return std::nullopt; }

Task<bool> DesktopChatPushGateway::requestPermission() { co_return co_await m_tasks(m_system->prepareNotices()); }

Task<> DesktopChatPushGateway::showMessage(QString body, QString conversationId, QString title)
{
    // Checked first, so a message held back leaves no entry behind.
    if (m_isQuiet())
        co_return;
    // The id depends on the conversation alone: "42" gives "chat-42" every time, so the map grows
    // by conversation, not by message.
    const QString id = QStringLiteral("chat-") + conversationId;
    m_conversationsByNotice.insert(id, conversationId);
    DesktopNotice notice;
    notice.id = id;
    notice.kind = DesktopNoticeKind::message;
    notice.title = title;
    notice.body = body;
    notice.silent = !m_chatSoundOn();
    co_await m_tasks(m_system->showNotice(std::move(notice)));
}

Task<> DesktopChatPushGateway::activeConversationChanged() { co_return; }

} // namespace vq
