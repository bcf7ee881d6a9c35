/*
 * Tests fill the public fields, then hand client() to the code under test. Its requests reach the
 * handlers set in the constructor, which read those fields while answering, so a change between
 * two requests shows in the next answer. The free functions build the records and events that go
 * into log and conversations, with ids and times derived from the arguments. Afterwards syncs()
 * and count() read back what the transport saw. The handlers capture this, so a FakePbx must stay
 * at its address and outlive the requests sent through its clients.
 */
#pragma once
// A scripted PBX for the chat controller's rules: the collaboration status, a change log the sync
// pages are cut from, and the conversation list, answered by a CannedTransport on a later turn of the
// event loop. Records are built with the records' own toJson, so they read back as sent.

#include "core/api_client.h"
#include "core/testing/canned_transport.h"
#include "features/chat/data/collaboration_records.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace vq::test {

inline const QString chatPath = QStringLiteral("/api/v1/mobile/chat");

// Times are offsets from one fixed base, so runs don't depend on the clock: at(7) lies five
// minutes after at(2).
inline Timestamp at(int minute) { return Timestamp(std::chrono::minutes(29400000 + minute)); }

inline ActorRef actor(const QString &id, const QString &name)
{
    ActorRef a;
    a.id = id;
    a.displayName = name;
    return a;
}

inline const ActorRef me = actor(QStringLiteral("a0000000-0000-4000-8000-000000000001"), QStringLiteral("Ja"));
inline const ActorRef anna = actor(QStringLiteral("a0000000-0000-4000-8000-000000000002"), QStringLiteral("Anna"));

// Id and time both follow from seq: conversation "c1" with seq 7 gives "m-c1-7" at at(7), so
// consecutive messages lie one minute apart. No clientMessageId is set.
inline Message message(const QString &conversationId, qint64 seq, const ActorRef &author, const QString &text)
{
    Message m;
    m.id = QStringLiteral("m-%1-%2").arg(conversationId).arg(seq);
    m.conversationId = conversationId;
    m.seq = seq;
    m.author = author;
    m.text = text;
    m.createdAt = at(int(seq));
    return m;
}

// The read position is derived: lastSeq 10 with unread 3 gives lastReadSeq 7, so unread should not
// exceed lastSeq. The kind is group and no peer is set; a test of direct conversations has to
// change both.
inline Conversation conversation(const QString &id, qint64 lastSeq, qint64 unread, int minute)
{
    Conversation c;
    c.id = id;
    c.kind = ConversationKind::group;
    c.title = id;
    c.members = 3;
    c.unread = unread;
    c.lastSeq = lastSeq;
    c.lastReadSeq = lastSeq - unread;
    c.updatedAt = at(minute);
    c.lastMessage =
        LastMessage{QStringLiteral("Anna"), QStringLiteral("hello %1").arg(id), at(minute), false, false, std::nullopt};
    return c;
}

// seq and type go in after the fields and replace entries of the same name.
inline QJsonObject chatEvent(qint64 seq, const QString &type, const QJsonObject &fields = {})
{
    QJsonObject json = fields;
    json.insert("seq", seq);
    json.insert("type", type);
    return json;
}

// The event takes the message's own seq, so the change log and the messages share one numbering.
inline QJsonObject messageEvent(const Message &m, const QString &type = QStringLiteral("message.created"))
{
    return chatEvent(m.seq, type, {{"conversationId", m.conversationId}, {"message", m.toJson()}});
}

class FakePbx {
public:
    std::shared_ptr<testing::CannedTransport> transport = std::make_shared<testing::CannedTransport>();
    // The change log, seq ascending; head is the log's last seq unless set higher.
    QList<QJsonObject> log;
    // Appending to log directly doesn't move this; logMessages raises it.
    qint64 head = 0;
    // Stays in force for each sync until the test clears it.
    bool reset = false;
    QList<Conversation> conversations;
    CollaborationStatus status;

    FakePbx()
    {
        status.chatEnabled = true;
        status.filesEnabled = true;
        status.actor = me;
        status.notice.version = 1;
        transport->on("GET", QStringLiteral("/api/v1/mobile/collaboration"),
                      [this](const HttpRequest &) { return testing::CannedAnswer::json(200, status.toJson()); });
        transport->on("GET", chatPath + QStringLiteral("/sync"), [this](const HttpRequest &r) { return sync(r); });
        transport->on("GET", chatPath + QStringLiteral("/conversations"), [this](const HttpRequest &) {
            QJsonArray items;
            // as_const keeps the loop from detaching the shared list.
            for (const Conversation &c : std::as_const(conversations))
                items << c.toJson();
            return testing::CannedAnswer::json(200, QJsonObject{{"items", items}});
        });
    }

    // Each call makes a new client on the same transport, so the requests of several clients end
    // up in one record.
    ApiClient client() const
    {
        ApiClientOptions options;
        options.baseUrl = QStringLiteral("https://pbx.test/api");
        options.transport = transport;
        // The lambda captures nothing: captures live in the lambda object, not in the coroutine
        // frame, and would be gone if that object died first.
        options.token = []() -> Task<std::optional<QString>> { co_return std::optional<QString>(QStringLiteral("t")); };
        return ApiClient(options);
    }

    // Both ends are included: 1 to 3 adds "m1", "m2" and "m3", all by anna. To keep the log
    // ascending, from must lie above the last seq already in it.
    void logMessages(const QString &conversationId, qint64 from, qint64 to)
    {
        for (qint64 seq = from; seq <= to; ++seq)
            log << messageEvent(message(conversationId, seq, anna, QStringLiteral("m%1").arg(seq)));
        // The maximum preserves a head that a test has set higher.
        head = std::max(head, to);
    }

    // The (after, limit) of each sync request so far.
    QList<std::pair<qint64, int>> syncs() const
    {
        QList<std::pair<qint64, int>> out;
        for (const HttpRequest &r : transport->sent("GET", chatPath + QStringLiteral("/sync"))) {
            const QUrlQuery q(r.url);
            // A parameter missing from the request reads as 0.
            out.append({q.queryItemValue("after").toLongLong(), q.queryItemValue("limit").toInt()});
        }
        return out;
    }
    int count(const QByteArray &method, const QString &path) const { return int(transport->sent(method, path).size()); }

private:
    // With seqs 1 to 5 and limit 2, after 0 gives 1 and 2 with lastSeq 2, after 2 gives 3 and 4
    // with lastSeq 4, and after 4 gives 5 with lastSeq from head. The request needs a limit of at
    // least 1 to make progress.
    testing::CannedAnswer sync(const HttpRequest &request)
    {
        const QUrlQuery q(request.url);
        const qint64 after = q.queryItemValue("after").toLongLong();
        const int limit = q.queryItemValue("limit").toInt();
        if (reset)
            return testing::CannedAnswer::json(
                200, QJsonObject{{"items", QJsonArray()}, {"lastSeq", head}, {"resetRequired", true}});
        QJsonArray items;
        qint64 last = head;
        for (const QJsonObject &e : std::as_const(log)) {
            if (e.value("seq").toInteger() <= after)
                continue;
            // Stopping here relies on the ascending order: what is left out is newer than the
            // page.
            if (items.size() == limit)
                break;
            items << e;
        }
        // A full page reports its own last seq, since a client that went on from head would skip
        // the entries behind the page.
        if (items.size() == limit)
            last = items.last().toObject().value("seq").toInteger();
        return testing::CannedAnswer::json(200, QJsonObject{{"items", items}, {"lastSeq", last}});
    }
};

} // namespace vq::test
