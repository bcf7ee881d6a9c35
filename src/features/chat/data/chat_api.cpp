/*
 * Turns each chat operation into one HTTP request and decodes the JSON answer into typed records.
 * Ids enter the path through idSegment() and query values through addQuery(), so both are encoded
 * before the client sees them. Optional arguments that are unset are left out of the request
 * instead of being sent as null. The methods share nothing but m_client and keep no result between
 * calls. The provider at the end follows the collaboration client, publishing a new ChatApi when
 * it changes and null while there is none.
 */
#include "features/chat/data/chat_api.h"

#include "core/json_fields.h"
#include "features/chat/data/collaboration_link.h"
#include "features/chat/data/record_json.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace vq {

using namespace json;

namespace {

const QString chatRoot = QStringLiteral("/v1/mobile/chat");

// An id from outside as one path segment. "." and ".." cannot be one: the URL layer decodes even
// their encoded form and then drops them with the segment before, which would send the request to
// another path, so such an id is refused before anything is sent.
QString idSegment(const QString &id)
{
    if (id == u"." || id == u"..")
        throw ApiException(0, QStringLiteral("API_PATH_INVALID"), QStringLiteral("An id cannot be \".\" or \"..\"."));
    return pathSegment(id);
}

QString conversationPath(const QString &conversationId)
{
    return chatRoot + QStringLiteral("/conversations/") + idSegment(conversationId);
}

// Both ids pass idSegment(), so a refused one throws before the client is called. "c1" and "m2"
// give /v1/mobile/chat/conversations/c1/messages/m2.
QString messagePath(const QString &conversationId, const QString &messageId)
{
    return conversationPath(conversationId) + QStringLiteral("/messages/") + idSegment(messageId);
}

// Values are encoded whole, so that "&", "+" or "#" in a search text stay part of it.
void addQuery(QUrlQuery &query, const QString &key, const QString &value)
{
    // Unencoded, a value such as "a&b" would end at "a" and start a second parameter. The key is
    // added as it stands, so it has to be a plain literal.
    query.addQueryItem(key, pathSegment(value));
}

// An empty list becomes an empty array, so a caller that wants the field absent has to test for
// that itself.
QJsonArray textArray(const QStringList &values)
{
    QJsonArray array;
    for (const QString &value : values)
        array.append(value);
    return array;
}

// Operations whose answer says nothing the client uses.
bool answerIgnored(const QJsonValue &) { return true; }

// Serves as the decoder for calls answered with a single record; T needs a static fromJson() that
// takes a JSON object.
template <typename T> T readObject(const QJsonValue &value) { return T::fromJson(expectObject(value)); }

// A JSON list of objects, or an object holding that list under "items".
template <typename T> QList<T> listOrItems(const QJsonValue &value)
{
    // A bare list is wrapped as the "items" of a new object, so both forms go through the same
    // requireItems() check: [a, b] is read as {"items": [a, b]}.
    QJsonObject holder;
    if (value.isArray())
        holder.insert(QStringLiteral("items"), value);
    else
        holder = expectObject(value);
    return requireItems<T>(holder, T::fromJson);
}

} // namespace

// The client is taken by value, so a ChatApi goes on with its own one when the provider's
// observable moves to another.
ChatApi::ChatApi(ApiClient client)
    : m_client(std::move(client))
{
}

// Parameters are passed by value here and in the methods below because the coroutine's frame then
// owns them; a reference could dangle once the caller has gone on while the request is under way.
Task<ConversationPage> ChatApi::conversations(std::optional<QString> cursor)
{
    QUrlQuery query;
    if (cursor)
        addQuery(query, QStringLiteral("cursor"), *cursor);
    // A page holds hundreds of conversations: decoded on a worker, so that a view opening while it
    // arrives does not wait behind it.
    co_return co_await m_client.getDecodedAside<ConversationPage>(
        chatRoot + QStringLiteral("/conversations"),
        [](const QJsonValue &value) {
            // The decoder captures nothing, so running it on a worker touches no state of this
            // object.
            const QJsonObject json = expectObject(value);
            return ConversationPage{requireItems<Conversation>(json, Conversation::fromJson),
                                    optionalText(json, "nextCursor")};
        },
        query);
}

Task<Conversation> ChatApi::conversation(QString conversationId)
{
    co_return co_await m_client.get<Conversation>(conversationPath(conversationId), readObject<Conversation>);
}

Task<Conversation> ChatApi::createConversation(ConversationKind kind, QStringList memberActorIds,
                                               std::optional<QString> title)
{
    // The title is left out when unset, while memberActorIds is sent in every case, even as an
    // empty list.
    QJsonObject body{{QStringLiteral("kind"), wireName(kind)}};
    if (title)
        body.insert(QStringLiteral("title"), *title);
    body.insert(QStringLiteral("memberActorIds"), textArray(memberActorIds));
    co_return co_await m_client.post<Conversation>(chatRoot + QStringLiteral("/conversations"),
                                                   readObject<Conversation>, body);
}

Task<Conversation> ChatApi::updateConversation(QString conversationId, std::optional<QString> title,
                                               std::optional<NotifyLevel> notifyLevel,
                                               std::optional<qint64> expectedVersion)
{
    // Only the fields that are set are sent. An unset title is absent from the body, whereas an
    // empty one is sent as "", so the two are different requests.
    QJsonObject body;
    if (title)
        body.insert(QStringLiteral("title"), *title);
    if (notifyLevel)
        body.insert(QStringLiteral("notifyLevel"), wireName(*notifyLevel));
    if (expectedVersion)
        body.insert(QStringLiteral("expectedVersion"), *expectedVersion);
    co_return co_await m_client.patch<Conversation>(conversationPath(conversationId), readObject<Conversation>, body);
}

Task<> ChatApi::leave(QString conversationId)
{
    // The answer is decoded to a bool that is thrown away; the caller learns only whether the
    // await threw.
    co_await m_client.post<bool>(conversationPath(conversationId) + QStringLiteral("/leave"), answerIgnored);
}

Task<QList<ConversationMember>> ChatApi::members(QString conversationId)
{
    co_return co_await m_client.get<QList<ConversationMember>>(
        conversationPath(conversationId) + QStringLiteral("/members"), listOrItems<ConversationMember>);
}

Task<> ChatApi::addMember(QString conversationId, QString actorId)
{
    // The member is named in the path and there is no body, so repeating the call addresses the
    // same member again.
    co_await m_client.put<bool>(conversationPath(conversationId) + QStringLiteral("/members/") + idSegment(actorId),
                                answerIgnored);
}

Task<> ChatApi::removeMember(QString conversationId, QString actorId)
{
    co_await m_client.del<bool>(conversationPath(conversationId) + QStringLiteral("/members/") + idSegment(actorId),
                                answerIgnored);
}

Task<MessagePage> ChatApi::messages(QString conversationId, int limit, std::optional<qint64> beforeSeq,
                                    std::optional<qint64> aroundSeq)
{
    // The two positions are independent: neither excludes the other here, and without both the
    // request carries only the limit.
    QUrlQuery query;
    if (beforeSeq)
        addQuery(query, QStringLiteral("beforeSeq"), QString::number(*beforeSeq));
    if (aroundSeq)
        addQuery(query, QStringLiteral("aroundSeq"), QString::number(*aroundSeq));
    addQuery(query, QStringLiteral("limit"), QString::number(limit));
    co_return co_await m_client.get<MessagePage>(
        conversationPath(conversationId) + QStringLiteral("/messages"),
        [](const QJsonValue &value) {
            const QJsonObject json = expectObject(value);
            // The message list is required, but both flags fall back to false, so a page that
            // lacks them reads as having nothing beyond it.
            return MessagePage{requireItems<Message>(json, Message::fromJson), boolOr(json, "hasMore", false),
                               boolOr(json, "hasNewer", false)};
        },
        query);
}

Task<ThreadPage> ChatApi::thread(QString conversationId, QString rootId, std::optional<qint64> beforeSeq)
{
    QUrlQuery query;
    if (beforeSeq)
        addQuery(query, QStringLiteral("beforeSeq"), QString::number(*beforeSeq));
    // The page size is fixed at 50 here, unlike in messages(), where the caller chooses it.
    addQuery(query, QStringLiteral("limit"), QStringLiteral("50"));
    co_return co_await m_client.get<ThreadPage>(
        messagePath(conversationId, rootId) + QStringLiteral("/thread"),
        [](const QJsonValue &value) {
            const QJsonObject json = expectObject(value);
            // The root comes back apart from the replies and is required, so an answer without it
            // does not make a ThreadPage.
            return ThreadPage{Message::fromJson(requireObject(json, "root")),
                              requireItems<Message>(json, Message::fromJson), boolOr(json, "hasMore", false)};
        },
        query);
}

Task<Message> ChatApi::sendMessage(SendMessage message)
{
    // The client's own id for the message is the one field sent in every case; the others depend
    // on what the message has.
    QJsonObject body{{QStringLiteral("clientMessageId"), message.clientMessageId}};
    if (message.text)
        body.insert(QStringLiteral("text"), *message.text);
    // An empty list is dropped, so a message with text alone carries no attachment field.
    if (!message.attachmentNodeIds.isEmpty())
        body.insert(QStringLiteral("attachmentNodeIds"), textArray(message.attachmentNodeIds));
    // alsoInConversation is looked at only inside a thread, so setting it without a root has no
    // effect. It is sent only when true.
    if (message.threadRootId) {
        body.insert(QStringLiteral("threadRootId"), *message.threadRootId);
        if (message.alsoInConversation)
            body.insert(QStringLiteral("alsoInConversation"), true);
    }
    if (message.voice)
        body.insert(QStringLiteral("voice"), message.voice->toJson());
    co_return co_await m_client.post<Message>(conversationPath(message.conversationId) + QStringLiteral("/messages"),
                                              readObject<Message>, body);
}

Task<Message> ChatApi::editMessage(QString conversationId, QString messageId, qint64 expectedVersion, QString text)
{
    // The expected version is mandatory here, whereas updateConversation() sends it only when
    // given.
    const QJsonObject body{{QStringLiteral("text"), text}, {QStringLiteral("expectedVersion"), expectedVersion}};
    co_return co_await m_client.patch<Message>(messagePath(conversationId, messageId), readObject<Message>, body);
}

Task<Message> ChatApi::deleteMessage(QString conversationId, QString messageId)
{
    co_return co_await m_client.del<Message>(messagePath(conversationId, messageId), readObject<Message>);
}

Task<Message> ChatApi::react(QString conversationId, QString messageId, ReactionKind kind, bool add)
{
    // Adding and removing use the same path and differ only in the method, PUT or DELETE. Both are
    // answered with the message, which the caller gets back.
    const QString path =
        messagePath(conversationId, messageId) + QStringLiteral("/reactions/") + pathSegment(wireName(kind));
    if (add)
        co_return co_await m_client.put<Message>(path, readObject<Message>);
    co_return co_await m_client.del<Message>(path, readObject<Message>);
}

Task<std::optional<Timestamp>> ChatApi::markRead(QString conversationId, qint64 uptoSeq)
{
    const QJsonObject body{{QStringLiteral("uptoSeq"), uptoSeq}};
    co_return co_await m_client.post<std::optional<Timestamp>>(
        conversationPath(conversationId) + QStringLiteral("/read"),
        [](const QJsonValue &value) -> std::optional<Timestamp> {
            // An answer that is not an object counts as success without a time, so only a failed
            // request makes this call fail.
            if (!value.isObject())
                return std::nullopt;
            return lenientTime(value.toObject(), "readAt");
        },
        body);
}

Task<> ChatApi::typing(QString conversationId, std::optional<QString> threadRootId)
{
    // Without a root the body is an empty object, and the path alone says where the user is
    // typing.
    QJsonObject body;
    if (threadRootId)
        body.insert(QStringLiteral("threadRootId"), *threadRootId);
    co_await m_client.post<bool>(conversationPath(conversationId) + QStringLiteral("/typing"), answerIgnored, body);
}

Task<QList<ForwardResult>> ChatApi::forward(QString clientMessageId, std::optional<QString> comment,
                                            QString sourceConversationId, QString sourceMessageId,
                                            QStringList targetConversationIds)
{
    QJsonObject body{{QStringLiteral("source"),
                      QJsonObject{{QStringLiteral("conversationId"), sourceConversationId},
                                  {QStringLiteral("messageId"), sourceMessageId}}},
                     {QStringLiteral("targets"), textArray(targetConversationIds)}};
    if (comment)
        body.insert(QStringLiteral("comment"), *comment);
    // One id covers the whole forward, however many targets it names, so it does not tell the
    // targets apart.
    body.insert(QStringLiteral("clientMessageId"), clientMessageId);
    co_return co_await m_client.post<QList<ForwardResult>>(
        chatRoot + QStringLiteral("/forward"),
        [](const QJsonValue &value) {
            const QJsonObject json = expectObject(value);
            // Checked before listOf() reads the field, so a missing or mistyped list is reported
            // through fail() under its name.
            if (!json.value(QLatin1String("results")).isArray())
                fail("results", "a list");
            return listOf<ForwardResult>(json, "results", ForwardResult::fromJson);
        },
        body);
}

Task<SearchPage> ChatApi::search(SearchQuery search)
{
    QUrlQuery query;
    addQuery(query, QStringLiteral("q"), search.text);
    // Any scope other than messages or files sends no "kind" at all.
    if (search.scope == SearchScope::messages)
        addQuery(query, QStringLiteral("kind"), QStringLiteral("messages"));
    else if (search.scope == SearchScope::files)
        addQuery(query, QStringLiteral("kind"), QStringLiteral("files"));
    if (search.actorId)
        addQuery(query, QStringLiteral("actorId"), *search.actorId);
    if (search.conversationId)
        addQuery(query, QStringLiteral("conversationId"), *search.conversationId);
    // The time goes as formatted text, encoded by addQuery() like every other value, so a "+" or
    // ":" in it does no harm to the query.
    if (search.from)
        addQuery(query, QStringLiteral("from"), formatTimestamp(*search.from));
    if (search.cursor)
        addQuery(query, QStringLiteral("cursor"), *search.cursor);
    co_return co_await m_client.get<SearchPage>(
        chatRoot + QStringLiteral("/search"),
        [](const QJsonValue &value) {
            const QJsonObject json = expectObject(value);
            return SearchPage{requireItems<SearchHit>(json, SearchHit::fromJson), optionalText(json, "nextCursor")};
        },
        query);
}

Task<MentionPage> ChatApi::mentions()
{
    QUrlQuery query;
    // The limit is fixed at 30. The unread count comes from its own field of the answer and is not
    // counted from the items.
    addQuery(query, QStringLiteral("limit"), QStringLiteral("30"));
    co_return co_await m_client.get<MentionPage>(
        chatRoot + QStringLiteral("/mentions"),
        [](const QJsonValue &value) {
            const QJsonObject json = expectObject(value);
            return MentionPage{requireItems<MentionItem>(json, MentionItem::fromJson), intOr(json, "unread", 0),
                               optionalText(json, "nextCursor")};
        },
        query);
}

Task<qint64> ChatApi::readMentions(std::optional<QStringList> messageIds)
{
    // No list and an empty list are different requests: the first sends an empty object, the
    // second an empty "messageIds". The result is the unread count from the answer, or 0 when it
    // is absent.
    QJsonObject body;
    if (messageIds)
        body.insert(QStringLiteral("messageIds"), textArray(*messageIds));
    co_return co_await m_client.post<qint64>(
        chatRoot + QStringLiteral("/mentions/read"),
        [](const QJsonValue &value) { return intOr(expectObject(value), "unread", 0); }, body);
}

Task<QList<Person>> ChatApi::people(std::optional<QString> text)
{
    QUrlQuery query;
    // Unset text asks without a query, while an empty text is still sent as an empty parameter.
    if (text)
        addQuery(query, QStringLiteral("query"), *text);
    co_return co_await m_client.get<QList<Person>>(chatRoot + QStringLiteral("/people"), listOrItems<Person>, query);
}

Task<> ChatApi::registerPush(QString handle, QString key)
{
    // Handle and key travel in the body, which keeps them out of the URL.
    const QJsonObject body{{QStringLiteral("handle"), handle}, {QStringLiteral("key"), key}};
    co_await m_client.put<bool>(chatRoot + QStringLiteral("/push"), answerIgnored, body);
}

Task<CollaborationStatus> ChatApi::status()
{
    // This path lies outside chatRoot, so it is written out in full.
    co_return co_await m_client.get<CollaborationStatus>(QStringLiteral("/v1/mobile/collaboration"),
                                                         readObject<CollaborationStatus>);
}

Task<ChatSyncPage> ChatApi::sync(qint64 after, int limit)
{
    QUrlQuery query;
    addQuery(query, QStringLiteral("after"), QString::number(after));
    addQuery(query, QStringLiteral("limit"), QString::number(limit));
    co_return co_await m_client.get<ChatSyncPage>(
        chatRoot + QStringLiteral("/sync"),
        [](const QJsonValue &value) {
            const QJsonObject json = expectObject(value);
            // Only the events are required; a missing lastSeq reads as 0 and a missing
            // resetRequired as false.
            return ChatSyncPage{requireItems<ChatEvent>(json, ChatEvent::fromJson), intOr(json, "lastSeq", 0),
                                boolOr(json, "resetRequired", false)};
        },
        query);
}

const Provider<Observable<std::shared_ptr<ChatApi>>> chatApiProvider{
    "chatApiProvider", [](Scope &scope) {
        // The lambdas below refer to this observable itself, not to a copy, so it has to outlive
        // their use.
        auto &client = scope.read(collaborationClientProvider);
        auto make = [&client]() -> std::shared_ptr<ChatApi> {
            // No client means no api, so readers of the provider have to expect null.
            if (!client.value())
                return nullptr;
            return std::make_shared<ChatApi>(*client.value());
        };
        auto api = std::make_shared<Observable<std::shared_ptr<ChatApi>>>(make());
        // api is the context object, so the connection ends with it. The lambda holds a raw
        // pointer because a shared one would keep api alive from inside its own connection. Each
        // change makes a new ChatApi; whoever still holds the earlier one goes on with the client
        // it was made from.
        QObject::connect(&client, &ObservableBase::changed, api.get(),
                         [value = api.get(), make] { value->set(make()); });
        return api;
    }};

} // namespace vq
