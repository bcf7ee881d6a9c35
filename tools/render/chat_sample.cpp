/*
 * Fills a canned transport with the chat area's answers, so that its screens can be drawn without
 * a server. The helpers build the application's own records, which are then turned into JSON by
 * their toJson(), while people, members, mentions and search hits add further keys by hand. The
 * actors come first because everything after them refers to them, followed by the conversation
 * list and the messages. The thread, the mentions and the search hits are taken from the message
 * lists by index, so those lists must be filled before and must keep their order. Times are fixed
 * hours of the local day, counted back from today.
 */
#include "chat_sample.h"

#include <cmath>

#include "features/chat/data/chat_time.h"
#include "features/chat/data/collaboration_records.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vq::render {

namespace {

// The ids are constants because they are needed twice: as the id of an actor and inside the
// message texts, where a mention is written as <@id>. Both must be the same for a mention to be
// matched with its actor.
const QString meId = QStringLiteral("a0000000-0000-4000-8000-000000000201");
const QString ewaId = QStringLiteral("a0000000-0000-4000-8000-000000000203");
const QString adamId = QStringLiteral("a0000000-0000-4000-8000-000000000202");
const QString janId = QStringLiteral("a0000000-0000-4000-8000-000000000204");
const QString piotrId = QStringLiteral("a0000000-0000-4000-8000-000000000206");

ActorRef actor(const QString &id, const QString &name, const QString &number, bool departed = false)
{
    ActorRef a;
    a.id = id;
    a.displayName = name;
    a.numberLabel = number;
    // A departed actor keeps the name and the number and differs in the state alone, so old
    // conversations can still show who wrote.
    a.state = departed ? ActorState::departed : ActorState::active;
    return a;
}

// A moment today (or days back) at the given local time.
Timestamp localAt(int daysAgo, int hour, int minute)
{
    // The days are taken off the calendar date and not as 24-hour steps, so the hour stays as
    // given across a change to or from summer time. The conversion to milliseconds since the epoch
    // then goes through the local time zone.
    const QDateTime local(QDate::currentDate().addDays(-daysAgo), QTime(hour, minute));
    return Timestamp(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

// One row of the conversation list. The title is kept for groups only and ignored for direct
// conversations, which are named by their peer. The member count is a default of 6 or 2 that the
// caller may replace.
Conversation conversation(const QString &id, ConversationKind kind, const QString &title, std::optional<ActorRef> peer,
                          qint64 unread, const QString &author, const QString &preview, Timestamp when)
{
    Conversation c;
    c.id = id;
    c.kind = kind;
    if (kind == ConversationKind::group)
        c.title = title;
    c.peer = std::move(peer);
    c.members = kind == ConversationKind::group ? 6 : 2;
    c.unread = unread;
    c.lastSeq = 20;
    // The read mark is derived so that it agrees with the unread count: with 2 unread of 20 it
    // stands at 18. Unread must therefore stay between 0 and 20.
    c.lastReadSeq = 20 - unread;
    // Falls between the two voice messages of c-ewa: 11 is at the peer's read mark and 12, the
    // user's own, is beyond it.
    c.peerReadSeq = 11;
    c.updatedAt = when;
    c.lastMessage = LastMessage{author, preview, when, false, false, std::nullopt};
    return c;
}

// The plain message that callers then decorate with reactions, marks or files. The id is made of
// the conversation and the sequence number, for example c-ewa-m4, so other answers can refer to a
// message without a table of ids.
Message message(const QString &conversationId, qint64 seq, const ActorRef &author, const QString &text, Timestamp when)
{
    Message m;
    m.id = QStringLiteral("%1-m%2").arg(conversationId).arg(seq);
    m.conversationId = conversationId;
    m.seq = seq;
    m.author = author;
    m.text = text;
    m.createdAt = when;
    return m;
}

// Wraps the messages as one complete page. Both flags are false because the list is all there is,
// so a screen has no reason to ask for older or newer messages.
QJsonObject page(const QList<Message> &messages)
{
    QJsonArray items;
    for (const Message &m : messages)
        items << m.toJson();
    return QJsonObject{{"items", items}, {"hasMore", false}, {"hasNewer", false}};
}

} // namespace

// Registers the answers on the given transport. Each one is turned into JSON when it is
// registered, so a later change to a record or a list does not reach an answer that is already
// set.
void addChatSample(testing::CannedTransport &pbx)
{
    const ActorRef me = actor(meId, QStringLiteral("Anna Nowak"), QStringLiteral("201"));
    const ActorRef ewa = actor(ewaId, QStringLiteral("Ewa Nowak"), QStringLiteral("203"));
    const ActorRef adam = actor(adamId, QStringLiteral("Adam Kowalski"), QStringLiteral("202"));
    const ActorRef jan = actor(janId, QStringLiteral("Jan Wiśniewski"), QStringLiteral("204"));
    const ActorRef piotr = actor(piotrId, QStringLiteral("Piotr Zieliński"), QStringLiteral("206"), true);

    CollaborationStatus status;
    status.chatEnabled = true;
    status.filesEnabled = true;
    status.actor = me;
    pbx.on("GET", QStringLiteral("/api/v1/mobile/collaboration"), testing::CannedAnswer::json(200, status.toJson()));

    // Listed from the newest to the oldest: today, today, yesterday, three days ago and twenty
    // days ago. Direct rows pass an empty title and a peer, groups a title and no peer.
    QList<Conversation> list{
        conversation(QStringLiteral("c-ewa"), ConversationKind::direct, {}, ewa, 2, QStringLiteral("Ewa Nowak"),
                     QStringLiteral("Sure, I'll send the offer after lunch."), localAt(0, 11, 42)),
        conversation(QStringLiteral("c-sales"), ConversationKind::group, QStringLiteral("Sales team"), std::nullopt, 5,
                     QStringLiteral("Adam Kowalski"), QStringLiteral("Who takes the 3 pm call with the client?"),
                     localAt(0, 10, 5)),
        conversation(QStringLiteral("c-jan"), ConversationKind::direct, {}, jan, 1, QStringLiteral("Jan Wiśniewski"),
                     QStringLiteral("Thanks!"), localAt(1, 16, 30)),
        conversation(QStringLiteral("c-support"), ConversationKind::group, QStringLiteral("Support"), std::nullopt, 0,
                     QStringLiteral("Anna Nowak"), QStringLiteral("Done, the ticket is closed."), localAt(3, 9, 15)),
        conversation(QStringLiteral("c-piotr"), ConversationKind::direct, {}, piotr, 0,
                     QStringLiteral("Piotr Zieliński"), QStringLiteral("See you on Monday."), localAt(20, 17, 0)),
    };
    // The adjustments go by position in the list above: 1 is the sales group, 2 is c-jan and 3 is
    // the support group. Inserting or moving a conversation means changing these indices.
    list[2].notifyLevel = NotifyLevel::mentions;
    list[1].role = MemberRole::owner;
    // Replaces the default of 6, so that the count agrees with the four members answered for this
    // group further down.
    list[1].members = 4;
    list[1].spaceId = QStringLiteral("s-sales");
    // Dereferencing is valid because conversation() always sets a last message.
    list[3].lastMessage->files = PreviewFiles{3, QStringLiteral("report.pdf"), QStringLiteral("application/pdf")};
    QJsonArray conversations;
    for (const Conversation &c : list)
        conversations << c.toJson();
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/conversations"),
           testing::CannedAnswer::json(200, QJsonObject{{"items", conversations}}));
    // An empty sync: there is nothing to catch up on, so the pages show just what the other
    // answers give.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/sync"),
           testing::CannedAnswer::json(200, QJsonObject{{"items", QJsonArray()}, {"lastSeq", 0}}));
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/events"), testing::CannedAnswer::never());

    QJsonArray people;
    // Adds the presence and the number to the actor's own JSON. It appends to people by reference,
    // so every person has to be added before the list is put into the answer below.
    const auto person = [&people](const ActorRef &a, const char *presence, const char *number) {
        QJsonObject json = a.toJson();
        json.insert("presence", presence);
        json.insert("subscriberNumber", number);
        people << json;
    };
    person(ewa, "available", "203");
    person(adam, "busy", "202");
    person(jan, "do_not_disturb", "204");
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/people"),
           testing::CannedAnswer::json(200, QJsonObject{{"items", people}}));

    // The sales group's members, the user owning it.
    QJsonArray members;
    // The pairs are spelled out because the element type of a braced range is deduced, and that
    // works only if every entry has one and the same type. The user is listed here as owner, as
    // the role set on the conversation says.
    for (const auto &[member, role] :
         {std::pair{me, "owner"}, std::pair{adam, "member"}, std::pair{ewa, "member"}, std::pair{jan, "member"}}) {
        QJsonObject json = member.toJson();
        json.insert("role", role);
        members << json;
    }
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/conversations/c-sales/members"),
           testing::CannedAnswer::json(200, QJsonObject{{"items", members}}));

    // The direct conversation with Ewa: two days, runs, reactions, a thread, marks, voice messages, files.
    const QString ewaConversation = QStringLiteral("c-ewa");
    // The messages are appended in sequence from 1, so an index is the sequence number less one:
    // withEwa[3] is message 4, the one about the price list. Later answers rely on this. last() is
    // the message just appended, so each decoration must follow its own message directly.
    QList<Message> withEwa;
    withEwa << message(ewaConversation, 1, ewa, QStringLiteral("Good morning! Did the client confirm the meeting?"),
                       localAt(1, 9, 2));
    withEwa << message(ewaConversation, 2, me, QStringLiteral("Yes, Thursday at 10:00 in room 2."), localAt(1, 9, 5));
    withEwa << message(ewaConversation, 3, me, QStringLiteral("I'll book the projector as well."), localAt(1, 9, 6));
    withEwa.last().reactions = {Reaction{ReactionKind::thanks, 1, false}};
    withEwa << message(ewaConversation, 4, ewa,
                       QStringLiteral("Perfect. Could you also prepare the price list? The one from March is out "
                                      "of date, and they asked about the new support packages."),
                       localAt(1, 9, 20));
    // Agrees with the thread answered below: three replies, the last of them yesterday at 11:00.
    withEwa.last().thread = ThreadSummary{3, localAt(1, 11, 0)};
    // A deleted message stays in its place with an empty text and a deletion time, one minute
    // after it was sent, so the sequence has no gap.
    withEwa << message(ewaConversation, 5, ewa, QString(), localAt(1, 9, 21));
    withEwa.last().deletedAt = localAt(1, 9, 22);
    withEwa << message(ewaConversation, 6, me, QStringLiteral("Forwarding what Adam wrote about the discounts."),
                       localAt(0, 8, 30));
    withEwa.last().forwardedFrom = ForwardedFrom{QStringLiteral("Adam Kowalski"), localAt(2, 15, 0)};
    withEwa << message(ewaConversation, 7, ewa, QStringLiteral("Thanks <@%1>, that helps a lot.").arg(meId),
                       localAt(0, 8, 41));
    // The text carries only the id, so the actor is listed beside it to supply the name to be
    // drawn.
    withEwa.last().mentions = {me};
    withEwa.last().reactions = {Reaction{ReactionKind::agree, 2, true}, Reaction{ReactionKind::seen, 1, false}};
    withEwa << message(ewaConversation, 8, me, QStringLiteral("The price list is in the shared folder."),
                       localAt(0, 11, 30));
    // The edit at 11:35 is later than the next message at 11:31. The order follows the sequence
    // number and the time of sending, so an edit does not move a message.
    withEwa.last().editedAt = localAt(0, 11, 35);
    withEwa << message(ewaConversation, 9, me, QStringLiteral("Let me know if anything is missing."),
                       localAt(0, 11, 31));
    withEwa << message(ewaConversation, 10, ewa, QStringLiteral("Sure, I'll send the offer after lunch."),
                       localAt(0, 11, 42));
    // Voice messages both ways, for the player in both bubble colours.
    const auto voiceMessage = [&](qint64 seq, const ActorRef &author, qint64 durationMs, Timestamp when) {
        Message m = message(ewaConversation, seq, author, QString(), when);
        // message() has set an empty string. A voice message has no text at all, which is a
        // different value in the optional.
        m.text.reset();
        NodeRef audio;
        audio.id = QStringLiteral("n-voice-%1").arg(seq);
        audio.name = QStringLiteral("nagranie-20250307-0905%1.m4a").arg(seq);
        audio.sizeBytes = 96000;
        audio.mime = QStringLiteral("audio/mp4");
        m.attachments = {audio};
        VoiceNote note;
        note.durationMs = durationMs;
        // Draws 48 bars between 20 and 90 from a sine without its sign, cut to whole numbers.
        // Every seventh bar, beginning with the fourth, has its swing cut to 0.4, which breaks up
        // the smooth curve. For message 11, bar 0 is 20 + 70 * 0.99999, cut to 89, and bar 3 is 20
        // + 70 * 0.215 * 0.4, cut to 26. The sequence number shifts the curve, so the two voice
        // messages look different, and yet each run draws the same picture.
        for (int i = 0; i < 48; ++i)
            note.waveform << int(20 + 70 * std::abs(std::sin(i * 0.45 + seq)) * (i % 7 == 3 ? 0.4 : 1.0));
        m.voice = note;
        return m;
    };
    withEwa << voiceMessage(11, ewa, 23000, localAt(0, 11, 44));
    withEwa << voiceMessage(12, me, 8000, localAt(0, 11, 46));
    // Files with a message.
    withEwa << message(ewaConversation, 13, ewa, QStringLiteral("The offer and the price list."), localAt(0, 11, 50));
    const auto file = [](const QString &id, const QString &name, qint64 size, const QString &mime) {
        NodeRef out;
        out.id = id;
        out.name = name;
        out.sizeBytes = size;
        out.mime = mime;
        return out;
    };
    // Two files of different types and sizes on one message that also has a text, so the bubble
    // has to lay out both.
    withEwa.last().attachments = {
        file(QStringLiteral("n-offer"), QStringLiteral("offer-2025.pdf"), 182000, QStringLiteral("application/pdf")),
        file(QStringLiteral("n-prices"), QStringLiteral("price-list.xlsx"), 24500,
             QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"))};
    // The page is turned into JSON here, so all messages and their decorations must be complete by
    // now. The list itself stays in use for the thread, the mentions and the search.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/conversations/c-ewa/messages"),
           testing::CannedAnswer::json(200, page(withEwa)));
    // The thread of the price list: three replies, one of them also sent to the conversation.
    QList<Message> replies;
    replies << message(ewaConversation, 11, me, QStringLiteral("Sure, I'll update it today."), localAt(1, 9, 40));
    replies << message(ewaConversation, 12, ewa, QStringLiteral("Include the new support packages, please."),
                       localAt(1, 10, 15));
    replies.last().reactions = {Reaction{ReactionKind::agree, 1, true}};
    replies << message(ewaConversation, 13, me, QStringLiteral("Done, it's in the shared folder."), localAt(1, 11, 0));
    // Ties the replies to their root in one place. The loop variable is a reference because the
    // messages in the list are changed, not copies of them.
    for (Message &reply : replies)
        reply.threadRootId = withEwa[3].id;
    QJsonArray replyJson;
    // as_const keeps the loop from detaching the shared Qt list, which a range-for over a
    // non-const one may do.
    for (const Message &reply : std::as_const(replies))
        replyJson << reply.toJson();
    // The id of the root is part of the path, here c-ewa-m4. It is taken from the message itself,
    // so the path follows if that message gets another number. The root is sent along with its
    // replies.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/conversations/c-ewa/messages/%1/thread").arg(withEwa[3].id),
           testing::CannedAnswer::json(
               200, QJsonObject{{"root", withEwa[3].toJson()}, {"items", replyJson}, {"hasMore", false}}));

    // The sales group: authors above their runs, mentions of everyone.
    const QString sales = QStringLiteral("c-sales");
    QList<Message> inSales;
    inSales << message(sales, 1, adam, QStringLiteral("Hi <@all>, the new offer templates are ready."),
                       localAt(0, 9, 40));
    // A mention of everyone is written <@all> in the text and has no single actor, so the list
    // stays empty. Message 3 names the user and lists them.
    inSales.last().mentions = {};
    inSales << message(sales, 2, adam, QStringLiteral("Please use them from today."), localAt(0, 9, 41));
    inSales << message(sales, 3, jan, QStringLiteral("Great, <@%1> can you check the Polish version?").arg(meId),
                       localAt(0, 9, 50));
    inSales.last().mentions = {me};
    inSales << message(sales, 4, me, QStringLiteral("Will do before noon."), localAt(0, 9, 55));
    inSales << message(sales, 5, adam, QStringLiteral("Who takes the 3 pm call with the client?"), localAt(0, 10, 5));
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/conversations/c-sales/messages"),
           testing::CannedAnswer::json(200, page(inSales)));
    // Mentions of the user, one read, one in a muted conversation's thread.
    const auto mention = [&](const Message &m, const QString &kind, const QString &title, const char *notify,
                             bool read) {
        QJsonObject conversationJson{{"id", m.conversationId}, {"kind", kind}, {"notifyLevel", notify}};
        if (!title.isEmpty())
            conversationJson.insert("title", title);
        else
            conversationJson.insert("peer", m.author.toJson());
        return QJsonObject{{"message", m.toJson()},
                           {"conversation", conversationJson},
                           {"mentionedAt", formatTimestamp(m.createdAt)},
                           {"read", read}};
    };
    Message inThread = message(QStringLiteral("c-support"), 7, adam,
                               QStringLiteral("<@%1> the customer asked for you by name, can you call back?").arg(meId),
                               localAt(0, 8, 12));
    inThread.mentions = {me};
    // The root is given by its id alone. It marks the mention as one inside a thread, and the root
    // message itself is not part of this answer.
    inThread.threadRootId = QStringLiteral("m-support-5");
    // The count of 2 unread has to match the entries whose read flag is false, here the sales and
    // the support one. inSales[2] is message 3 and withEwa[6] is message 7, the two texts that
    // name the user.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/mentions"),
           testing::CannedAnswer::json(200,
                                       QJsonObject{{"items",
                                                    QJsonArray{mention(inSales[2], "group", "Sales team", "all", false),
                                                               mention(inThread, "group", "Support", "mentions", false),
                                                               mention(withEwa[6], "direct", {}, "all", true)}},
                                                   {"unread", 2}}));

    // Search hits for "offer": two messages and a file.
    const auto hit = [&](const Message &m, const QString &title, int start, int end) {
        QJsonObject conversationJson{{"id", m.conversationId}, {"kind", title.isEmpty() ? "direct" : "group"}};
        if (!title.isEmpty())
            conversationJson.insert("title", title);
        else
            conversationJson.insert("peer", ewa.toJson());
        return QJsonObject{{"conversation", conversationJson},
                           {"messageId", m.id},
                           {"seq", m.seq},
                           {"inConversation", true},
                           {"author", m.author.toJson()},
                           {"sentAt", formatTimestamp(m.createdAt)},
                           {"snippet", m.text.value_or(QString())},
                           {"highlights", QJsonArray{QJsonObject{{"start", start}, {"end", end}}}}};
    };
    // A file hit is a message hit whose snippet is replaced by the file name and which has a file
    // object added. The range 0 to 5 therefore counts in the file name, where offer comes first.
    QJsonObject fileHit = hit(inSales[0], QStringLiteral("Sales team"), 0, 5);
    fileHit.insert("snippet", QStringLiteral("offer-templates-2026.docx"));
    fileHit.insert("file",
                   QJsonObject{{"id", "n-offer"},
                               {"name", "offer-templates-2026.docx"},
                               {"sizeBytes", 48213},
                               {"mime", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}});
    QJsonObject salesHit = hit(inSales[0], QStringLiteral("Sales team"), 22, 27);
    // The stored text has <@all> where the snippet shows @everyone. The range 22 to 27 is counted
    // in the replaced text. In the stored one the word begins at 19, so snippet and range must be
    // changed together.
    salesHit.insert("snippet", QStringLiteral("Hi @everyone, the new offer templates are ready."));
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/search"),
           testing::CannedAnswer::json(
               200, QJsonObject{{"items", QJsonArray{hit(withEwa[9], {}, 20, 25), fileHit, salesHit}}}));

    // The conversation with the departed colleague. Its single message has the text and the time
    // of the preview in the list, so the row and the opened page agree.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/chat/conversations/c-piotr/messages"),
           testing::CannedAnswer::json(200,
                                       page({message(QStringLiteral("c-piotr"), 1, piotr,
                                                     QStringLiteral("See you on Monday."), localAt(20, 17, 0))})));
}

} // namespace vq::render
