#pragma once
// The chat and collaboration paths of the PBX's REST API, typed. Each operation builds its path (every
// id taken from outside is one encoded path segment), query or body, makes one request on the client
// it was given and reads the answer into records. Errors of the client pass through unchanged; an
// answer of the wrong shape is the client's API_RESPONSE_INVALID with the answer's status.

#include "core/api_client.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "features/chat/data/collaboration_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include "core/task.h"

#include <optional>

namespace vq {

struct ConversationPage {
    QList<Conversation> items;
    std::optional<QString> nextCursor;
};

struct MessagePage {
    QList<Message> items;
    bool hasMore = false;
    bool hasNewer = false;
};

struct ThreadPage {
    Message root;
    QList<Message> items;
    bool hasMore = false;
};

struct MentionPage {
    QList<MentionItem> items;
    qint64 unread = 0;
    std::optional<QString> nextCursor;
};

struct SearchPage {
    QList<SearchHit> items;
    std::optional<QString> nextCursor;
};

struct ChatSyncPage {
    QList<ChatEvent> items;
    qint64 lastSeq = 0;
    bool resetRequired = false;
};

// What a search covers; all is never sent.
enum class SearchScope { all, messages, files };

struct SendMessage {
    QString conversationId{};
    QString clientMessageId{};
    std::optional<QString> text{};
    QStringList attachmentNodeIds{};
    std::optional<QString> threadRootId{};
    // Sent only with a thread root.
    bool alsoInConversation = false;
    std::optional<VoiceNote> voice{};
};

struct SearchQuery {
    QString text{};
    SearchScope scope = SearchScope::all;
    std::optional<QString> actorId{};
    std::optional<QString> conversationId{};
    std::optional<QString> cursor{};
    std::optional<Timestamp> from{};
};

class ChatApi {
public:
    explicit ChatApi(ApiClient client);

    Task<ConversationPage> conversations(std::optional<QString> cursor = std::nullopt);
    Task<Conversation> conversation(QString conversationId);
    Task<Conversation> createConversation(ConversationKind kind, QStringList memberActorIds,
                                          std::optional<QString> title = std::nullopt);
    Task<Conversation> updateConversation(QString conversationId, std::optional<QString> title,
                                          std::optional<NotifyLevel> notifyLevel,
                                          std::optional<qint64> expectedVersion);
    Task<> leave(QString conversationId);
    Task<QList<ConversationMember>> members(QString conversationId);
    Task<> addMember(QString conversationId, QString actorId);
    Task<> removeMember(QString conversationId, QString actorId);
    Task<MessagePage> messages(QString conversationId, int limit, std::optional<qint64> beforeSeq = std::nullopt,
                               std::optional<qint64> aroundSeq = std::nullopt);
    Task<ThreadPage> thread(QString conversationId, QString rootId, std::optional<qint64> beforeSeq = std::nullopt);
    Task<Message> sendMessage(SendMessage message);
    Task<Message> editMessage(QString conversationId, QString messageId, qint64 expectedVersion, QString text);
    Task<Message> deleteMessage(QString conversationId, QString messageId);
    Task<Message> react(QString conversationId, QString messageId, ReactionKind kind, bool add);
    // The "readAt" of the answer, read leniently; none also for an answer that is not an object.
    Task<std::optional<Timestamp>> markRead(QString conversationId, qint64 uptoSeq);
    Task<> typing(QString conversationId, std::optional<QString> threadRootId = std::nullopt);
    Task<QList<ForwardResult>> forward(QString clientMessageId, std::optional<QString> comment,
                                       QString sourceConversationId, QString sourceMessageId,
                                       QStringList targetConversationIds);
    Task<SearchPage> search(SearchQuery query);
    Task<MentionPage> mentions();
    // Without ids every mention is marked read. Gives the unread count of the answer.
    Task<qint64> readMentions(std::optional<QStringList> messageIds = std::nullopt);
    Task<QList<Person>> people(std::optional<QString> query = std::nullopt);
    Task<> registerPush(QString handle, QString key);
    Task<CollaborationStatus> status();
    Task<ChatSyncPage> sync(qint64 after, int limit);

private:
    ApiClient m_client;
};

// A ChatApi over the collaboration client while the link is ready, else none; a new one for each new
// client. (The collaboration status is read with the session's client instead.)
extern const Provider<Observable<std::shared_ptr<ChatApi>>> chatApiProvider;

} // namespace vq
