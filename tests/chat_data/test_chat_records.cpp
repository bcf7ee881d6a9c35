// The chat and collaboration records against their reading and writing rules: one table of JSON in,
// JSON out; reading what was written gives an equal record. The stream's fast reader reads the plain
// message events it takes exactly as the records' readers do, and leaves every other event to them; so
// it does with the messages the cache keeps.

#include "core/api_exception.h"
#include "features/chat/data/collaboration_records.h"
#include "features/chat/data/outbox_records.h"
#include "features/chat/data/stream_event_reader.h"

#include <QJsonDocument>
#include <QTest>

using namespace vq;

namespace {

// Text that isn't valid JSON, or whose top level isn't an object, comes back as an empty object
// with no error. Where a typo in a row would otherwise go unnoticed, the caller has to check for
// that, as readAndWrite does.
QJsonObject parse(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

// A bare key and value, without outer braces or commas, so that it can be spliced into larger
// texts; typingExpiry also rewrites its key to get an actor.
const QByteArray author = R"("author":{"id":"a1","displayName":"Ala"})";
// `extra` is one or more members without a leading comma, which is added here; empty adds nothing.
// The fixed members stay in the text, so a row that needs one missing or bad has to replace it or
// write the whole object by hand.
QByteArray message(const QByteArray &extra)
{
    return R"({"id":"m1","conversationId":"c1","seq":7,)" + author + R"(,"createdAt":"2026-01-05T10:00:00Z")"
        + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}
QByteArray conversation(const QByteArray &extra)
{
    return R"({"id":"c1","updatedAt":"2026-01-05T10:00:00Z")" + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}
const QByteArray limits =
    R"("limits":{"maxMessageBytes":4000,"maxFileBytes":100,"remoteMaxFileBytes":10,"maxGroupMembers":50,"chunkBytes":8})";
// The notice is fixed at version 3 and comes first. An `extra` with its own notice makes a
// repeated key, and the retention checks in derivedValues count on the later one being read.
// `limitsPart` is replaced whole when a row needs incomplete limits.
QByteArray status(const QByteArray &extra, const QByteArray &limitsPart = limits)
{
    return R"({"notice":{"version":3},)" + limitsPart + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}
QByteArray outbox(const QByteArray &extra)
{
    return R"({"clientMessageId":"k1","conversationId":"c1","createdAt":"2026-01-05T10:00:00Z")"
        + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

// Reads, writes, reads again (must be equal) and gives what was written.
template <typename T> QJsonObject roundTrip(const QJsonObject &json)
{
    const T first = T::fromJson(json);
    const QJsonObject written = first.toJson();
    // A mismatch throws something other than JsonFormatError, so it can't pass for the reading
    // failure that a row with an empty `expect` waits for.
    if (!(T::fromJson(written) == first))
        throw std::runtime_error("read back differs");
    return written;
}

// Maps the table's kind column to a record type, as the template needs the type at compile time. A
// new record needs a branch here before rows can name it.
QJsonObject written(const QString &kind, const QJsonObject &json)
{
    if (kind == u"message")
        return roundTrip<Message>(json);
    if (kind == u"conversation")
        return roundTrip<Conversation>(json);
    if (kind == u"status")
        return roundTrip<CollaborationStatus>(json);
    if (kind == u"outbox")
        return roundTrip<OutboxEntry>(json);
    // A misspelt kind is not a JsonFormatError either, so it fails the row even where reading is
    // expected to fail.
    throw std::logic_error("unknown kind");
}

} // namespace

// Qt Test runs the private slots as tests and pairs each with the slot of the same name plus
// `_data`, running it once per row. The pairing goes by name alone, so a renamed test needs its
// table renamed too, and the two needn't stand next to each other.
class ChatRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each key of `expect` must be written with that value; a null value means the key is left out.
    // An empty `expect` means reading fails.
    void readAndWrite_data()
    {
        // Each row streams its values in the order of these columns, with matching types. A plain
        // string literal is stored as a QString, but the texts need an explicit QByteArray.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expect");
        // 150 comes down to 100, -3 up to 0, and 42.9 loses its fraction to give 42 instead of
        // rounding to 43.
        QTest::newRow("waveform clamped and truncated")
            << "message" << message(R"("voice":{"durationMs":900,"waveform":[150,-3,42.9]})")
            << QByteArray(R"({"voice":{"durationMs":900,"waveform":[100,0,42]}})");
        // 14:00 at +02:00 is 12:00 UTC. Whole seconds still get three decimals, as createdAt
        // shows.
        QTest::newRow("offset time written in UTC with milliseconds")
            << "message" << message(R"("editedAt":"2026-01-05T14:00:00+02:00")")
            << QByteArray(R"({"editedAt":"2026-01-05T12:00:00.000Z","createdAt":"2026-01-05T10:00:00.000Z"})");
        // Three decimals would lose the 5 microseconds, so six are written here, unlike in the row
        // above.
        QTest::newRow("microseconds kept") << "message" << message(R"("deletedAt":"2026-01-05T12:00:00.000005Z")")
                                           << QByteArray(R"({"deletedAt":"2026-01-05T12:00:00.000005Z"})");
        QTest::newRow("unparsable editedAt is none")
            << "message" << message(R"("editedAt":"yesterday")") << QByteArray(R"({"editedAt":null})");
        // Unlike editedAt above, a deletedAt that can't be read isn't taken as absent: the whole
        // message is refused.
        QTest::newRow("unparsable deletedAt fails")
            << "message" << message(R"("deletedAt":"yesterday")") << QByteArray();
        // Written out in full because message() always puts in a good createdAt. February 30 has
        // the right shape but is no real day, so matching the pattern alone isn't enough.
        QTest::newRow("bad createdAt fails") << "message"
                                             << QByteArray(R"({"id":"m","conversationId":"c","seq":1,)" + author
                                                           + R"(,"createdAt":"2026-02-30T10:00:00Z"})")
                                             << QByteArray();
        QTest::newRow("seq missing fails")
            << "message"
            << QByteArray(R"({"id":"m","conversationId":"c",)" + author + R"(,"createdAt":"2026-01-05T10:00:00Z"})")
            << QByteArray();
        // The lists are written even when empty, while absent mentions, text and the flag leave no
        // key at all.
        QTest::newRow("version defaults to 1, lists written, flags left out")
            << "message" << message({})
            << QByteArray(
                   R"({"version":1,"attachments":[],"reactions":[],"mentions":null,"alsoInConversation":null,"text":null})");
        // One unknown kind costs only that reaction, not the message. The known one is kept, with
        // count and mine filled in.
        QTest::newRow("unknown reaction kind dropped, count 0")
            << "message" << message(R"("reactions":[{"kind":"love","count":2},{"kind":"done"}])")
            << QByteArray(R"({"reactions":[{"kind":"done","count":0,"mine":false}]})");
        QTest::newRow("attachment that is not an object fails")
            << "message" << message(R"("attachments":[1])") << QByteArray();
        // message() already holds a seq of 7, so that member is cut out and only 7.9 is left. The
        // search text ends in a comma, so it doesn't match the start of 7.9.
        QTest::newRow("real seq truncated")
            << "message" << message(R"("seq":7.9)").replace(R"("seq":7,)", "") << QByteArray(R"({"seq":7})");
        // The old flag decides only when no level is given: true then stands for mentions. The
        // version defaults to 0 here, not to 1 as in a message.
        QTest::newRow("muted without level reads mentions")
            << "conversation" << conversation(R"("muted":true)")
            << QByteArray(R"({"muted":true,"notifyLevel":"mentions","version":0})");
        // The level wins over the flag: muted comes in false and is written as true, because it is
        // derived from the level.
        QTest::newRow("level none, muted false")
            << "conversation" << conversation(R"("notifyLevel":"none","muted":false)")
            << QByteArray(R"({"muted":true,"notifyLevel":"none"})");
        // An unknown level still counts as given, so the flag isn't consulted: the level becomes
        // all, and muted is written as false.
        QTest::newRow("unknown level reads all whatever muted says")
            << "conversation" << conversation(R"("notifyLevel":"loud","muted":true)")
            << QByteArray(R"({"muted":false,"notifyLevel":"all"})");
        QTest::newRow("last message attachments without count count 1")
            << "conversation"
            << conversation(R"("lastMessage":{"createdAt":"2026-01-05T10:00:00Z","attachments":{"firstName":"a.png"}})")
            << QByteArray(
                   R"({"lastMessage":{"authorName":"","preview":"","createdAt":"2026-01-05T10:00:00.000Z","deleted":false,"attachments":{"count":1,"firstName":"a.png","firstMime":""}}})");
        QTest::newRow("conversation without updatedAt fails")
            << "conversation" << QByteArray(R"({"id":"c1"})") << QByteArray();
        // Nested objects are compared whole, so notice and limits have to list each key that is
        // written, defaults included. A new default inside either one changes this row.
        QTest::newRow("status defaults")
            << "status" << status({})
            << QByteArray(
                   R"({"chatEnabled":false,"filesEnabled":false,"onCompanyNetwork":true,"actor":null,"trashDays":null,"groupCreation":"everyone","notificationPreview":"generic","notice":{"version":3,"chatRetention":"24_months","adminFileAccess":"open_with_reason"},"limits":{"maxMessageBytes":4000,"maxFileBytes":100,"remoteMaxFileBytes":10,"maxGroupMembers":50,"chunkBytes":8,"maxVoiceMs":300000,"maxVoiceBytes":10485760}})");
        // The notice in `extra` repeats the fixed one and isn't checked here. The actor gains its
        // default kind and state when written.
        QTest::newRow("status with actor and trash days")
            << "status"
            << status(
                   R"("chatEnabled":true,"actor":{"id":"a1","displayName":"Ala"},"trashDays":30,"notice":{"version":4,"chatRetention":"keep_forever"},"notificationPreview":"sender_and_text")")
            << QByteArray(
                   R"({"chatEnabled":true,"trashDays":30,"notificationPreview":"sender_and_text","actor":{"id":"a1","displayName":"Ala","kind":"person","state":"active"}})");
        // A missing chunkBytes is refused, whereas the voice limits, missing from the fixed text
        // as well, get defaults.
        QTest::newRow("status without chunkBytes fails")
            << "status"
            << status(
                   {},
                   R"("limits":{"maxMessageBytes":4000,"maxFileBytes":100,"remoteMaxFileBytes":10,"maxGroupMembers":50})")
            << QByteArray();
        // Built from the limits alone, since status() always writes a notice.
        QTest::newRow("status without notice fails") << "status" << QByteArray("{" + limits + "}") << QByteArray();
        QTest::newRow("fresh outbox entry")
            << "outbox" << outbox({})
            << QByteArray(
                   R"({"failed":false,"attempts":0,"attachments":[],"alsoInConversation":null,"mentions":null,"failureCode":null})");
        // The array is compared whole, so this also shows that no id is made up or written for a
        // file that came without one.
        QTest::newRow("outbox attachment without ids reads")
            << "outbox" << outbox(R"("attachments":[{"name":"a.txt","sizeBytes":3,"mime":"text/plain"}])")
            << QByteArray(R"({"attachments":[{"name":"a.txt","sizeBytes":3,"mime":"text/plain"}]})");
        QTest::newRow("outbox attachment without mime fails")
            << "outbox" << outbox(R"("attachments":[{"name":"a.txt","sizeBytes":3}])") << QByteArray();
        // An empty list and an absent one are written alike: no key.
        QTest::newRow("outbox empty mentions left out")
            << "outbox" << outbox(R"("mentions":[])") << QByteArray(R"({"mentions":null})");
    }
    void readAndWrite()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expect);
        const QJsonObject json = parse(input);
        // A typo in a row would parse to an empty object, and reading that could fail for the
        // wrong reason and let a failure row pass.
        QVERIFY2(!json.isEmpty(), input.constData());
        if (expect.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(JsonFormatError, written(kind, json));
            return;
        }
        const QJsonObject out = written(kind, json);
        const QJsonObject wanted = parse(expect);
        // Only the keys named in `expect` are looked at, so a row says nothing about other keys
        // written. Null means absent at the top level only; deeper down, values are compared as
        // they stand.
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            if (it.value().isNull())
                QVERIFY2(!out.contains(it.key()), qPrintable(it.key()));
            else
                QCOMPARE(out.value(it.key()), it.value());
        }
    }

    void preview_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("preview");
        // -1 stands for no previewFiles at all, which no real count can be.
        QTest::addColumn<int>("fileCount");
        QTest::newRow("everyone") << message(R"("text":"<@all> hi")") << "@wszyscy hi" << -1;
        // Only the outer spaces go; an angle bracket or an at sign by itself doesn't make a token.
        QTest::newRow("no token, trimmed") << message(R"("text":" a <b> @c ")") << "a <b> @c" << -1;
        // The id in the token is looked up in the message's own mentions to find the name.
        QTest::newRow("mentioned person") << message(
            R"("text":"hi <@0a0b0c0d-0000-4000-8000-000000000001>!","mentions":[{"id":"0a0b0c0d-0000-4000-8000-000000000001","displayName":"Ola"}])")
                                          << "hi @Ola!" << -1;
        // With no mention for the id, the token shrinks to the bare sign instead of showing the
        // id.
        QTest::newRow("unknown uuid renders @")
            << message(R"("text":"<@0a0b0c0d-0000-4000-8000-000000000002> ok")") << "@ ok" << -1;
        // Only lower-case hex forms a token, so this text is kept as typed, brackets included.
        QTest::newRow("upper-case hex is no token") << message(R"("text":"<@0A0B0C0D-0000-4000-8000-000000000002>")")
                                                    << "<@0A0B0C0D-0000-4000-8000-000000000002>" << -1;
        // Text that is empty once trimmed counts as no text, and the preview falls back to the
        // file's name.
        QTest::newRow("spaces and one file")
            << message(R"("text":"   ","attachments":[{"id":"n1","name":"a.png","sizeBytes":1,"mime":"image/png"}])")
            << "a.png" << 1;
        // The name still serves as the preview, but a voice message reports no files, although it
        // has one attachment.
        QTest::newRow("voice has no previewFiles")
            << message(R"("attachments":[{"id":"n1","name":"v.m4a","sizeBytes":1}],"voice":{"durationMs":1})")
            << "v.m4a" << -1;
    }
    void preview()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, preview);
        QFETCH(int, fileCount);
        const Message m = Message::fromJson(parse(input));
        QCOMPARE(m.preview(), preview);
        QCOMPARE(m.previewFiles() ? int(m.previewFiles()->count) : -1, fileCount);
    }

    void derivedValues()
    {
        // With neither a peer nor a title, the name is empty and nothing throws, for a group as
        // well.
        QCOMPARE(Conversation::fromJson(parse(conversation({}))).displayName(), QString());
        QCOMPARE(Conversation::fromJson(parse(conversation(R"("kind":"group")"))).displayName(), QString());
        const auto departed =
            Conversation::fromJson(parse(conversation(R"("peer":{"id":"p","displayName":"Ewa","state":"departed"})")));
        QCOMPARE(departed.displayName(), QStringLiteral("Ewa"));
        // A departed peer closes the conversation to writing but keeps its name.
        QVERIFY(departed.readOnly());

        const auto base = Conversation::fromJson(parse(conversation(R"("readAt":"2026-01-05T10:00:00Z")")));
        const Timestamp earlier = *parseTimestamp(u"2026-01-05T09:00:00Z");
        const Timestamp later = *parseTimestamp(u"2026-01-05T11:00:00Z");
        // readAt only moves forward: with 10:00 held, a copy asking for 09:00 keeps 10:00, while
        // one asking for 11:00 takes it. A late or repeated read mark thus can't undo a newer one.
        QCOMPARE(base.copyWith({.readAt = earlier}).readAt, base.readAt);
        QCOMPARE(base.copyWith({.readAt = later, .unread = 0}).readAt, later);

        const auto failed = OutboxEntry::fromJson(parse(outbox(R"("failed":true,"attempts":3,"failureCode":"X")")));
        // The change doesn't name failureCode, yet the old code has to be gone from the retried
        // entry. The named members have to follow their order of declaration in the struct.
        const auto retried = failed.copyWith({.attempts = 0, .failed = false});
        QVERIFY(!retried.failureCode && !retried.failed && retried.attempts == 0);

        // Keeping forever has no number of months, so callers have to handle an empty result.
        QCOMPARE(monthsOf(CollaborationStatus::fromJson(
                              parse(status(R"("notice":{"version":1,"chatRetention":"keep_forever"})")))
                              .notice.chatRetention),
                 std::nullopt);
        // A retention that isn't known falls back to the same value as a missing one, and reading
        // goes on.
        QCOMPARE(CollaborationStatus::fromJson(parse(status(R"("notice":{"version":1,"chatRetention":"9_days"})")))
                     .notice.chatRetention,
                 ChatRetention::twentyFourMonths);
        // The in_call value has no presence of its own here and is read as busy; a missing one is
        // unknown, not busy or away.
        QCOMPARE(Person::fromJson(parse(R"({"id":"p","displayName":"P","presence":"in_call"})")).presence,
                 TeamPresence::busy);
        QCOMPARE(Person::fromJson(parse(R"({"id":"p","displayName":"P"})")).presence, TeamPresence::unknown);
    }

    void typingExpiry_data()
    {
        // Unlike the `extra` of the helpers above, this one brings its own leading comma.
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("ms");
        // Without a value the signal lasts 6000 ms. Given values are held within bounds: 500 is
        // raised to 1000 and 60000 is lowered to 15000.
        QTest::newRow("absent") << QByteArray() << 6000;
        QTest::newRow("500") << QByteArray(R"(,"expiresInMs":500)") << 1000;
        QTest::newRow("60000") << QByteArray(R"(,"expiresInMs":60000)") << 15000;
    }
    void typingExpiry()
    {
        QFETCH(QByteArray, extra);
        QFETCH(int, ms);
        // The shared author member is turned into an actor: its first quote is cut, the key is
        // replaced, and the quote is put back, giving the same object under the new key.
        const auto signal = TypingSignal::fromJson(parse(
            R"({"conversationId":"c",)" + author.mid(1).replace("author\"", "actor\"").prepend("\"") + extra + "}"));
        QCOMPARE(signal.expiresIn.count(), ms);
    }

    void searchHits()
    {
        // Left without its closing brace so that each check below can end it in its own way.
        const QByteArray hit =
            R"({"conversation":{"id":"c"},"messageId":"m","seq":1,)" + author + R"(,"sentAt":"2026-01-05T10:00:00Z")";
        QVERIFY(SearchHit::fromJson(parse(hit + "}")).inConversation);
        // A file with nothing but an id is refused, and the whole hit with it.
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, SearchHit::fromJson(parse(hit + R"(,"file":{"id":"f"}})")));
    }

    void streamEventsReadAlike_data()
    {
        QTest::addColumn<QByteArray>("event");
        // False means that the reader returns nothing, not that the event is bad: many of these
        // rows are valid events that the general reader handles.
        QTest::addColumn<bool>("fast"); // the fast reader takes it
        // `messageText` is a whole object with its braces; `extra` lands after it, in the event
        // itself, and needs its own leading comma.
        const auto created = [](const QByteArray &messageText, const QByteArray &extra = {}) {
            return R"({"seq":12,"type":"message.created","conversationId":"c1","message":)" + messageText + extra + "}";
        };
        QTest::newRow("plain") << created(message(R"("text":"Zażółć gęślą \u0105 😀","attachments":[],)"
                                                  R"("clientMessageId":"k1","reactions":[],"version":3)"))
                               << true;
        QTest::newRow("the fewest members") << created(message({})) << true;
        QTest::newRow("a shared number, departed")
            << created(R"({"id":"m1","conversationId":"c1","seq":7,"createdAt":"2026-01-05T10:00:00Z",)"
                       R"("author":{"id":"a1","displayName":"Ala","numberLabel":"201","kind":"shared_number",)"
                       R"("state":"departed"}})")
            << true;
        // An unknown kind doesn't send the event away, so the fast reader has to settle on the
        // same fallback as the general one.
        QTest::newRow("an unknown kind") << created(R"({"id":"m1","conversationId":"c1","seq":7,)"
                                                    R"("createdAt":"2026-01-05T10:00:00Z",)"
                                                    R"("author":{"id":"a1","displayName":"Ala","kind":"robot"}})")
                                         << true;
        QTest::newRow("null text") << created(message(R"("text":null)")) << true;
        // A null is taken for the text in the row above, but not for the number label.
        QTest::newRow("a null number label")
            << created(R"({"id":"m1","conversationId":"c1","seq":7,)"
                       R"("createdAt":"2026-01-05T10:00:00Z",)"
                       R"("author":{"id":"a1","displayName":"Ala","numberLabel":null}})")
            << false;
        QTest::newRow("no conversation id at the top")
            << QByteArray(R"({"seq":12,"type":"message.created","message":)" + message({}) + "}") << true;
        QTest::newRow("text of the wrong type") << created(message(R"("text":5)")) << false;
        // The replacement is made before wrapping, so only the message's seq changes and the
        // event's 12 stays. The general reader would cut 7.9 to 7; the fast one doesn't try.
        QTest::newRow("a fractional seq") << created(message({}).replace(R"("seq":7)", R"("seq":7.9)")) << false;
        // Twenty nines are beyond what 64 bits can hold, so the number can't be read as an integer
        // without overflow.
        QTest::newRow("a huge seq") << created(message({}).replace(R"("seq":7)", R"("seq":99999999999999999999)"))
                                    << false;
        // An empty attachments list is fine, as in the plain row; a single entry is enough to
        // leave the event to the general reader.
        QTest::newRow("a file") << created(message(R"("attachments":[{"nodeId":"n1","name":"a.txt"}])")) << false;
        QTest::newRow("a reaction") << created(message(R"("reactions":[{"kind":"like","count":1}])")) << false;
        QTest::newRow("a thread reply") << created(message(R"("threadRootId":"m0")")) << false;
        // Declining here avoids having to agree with the general reader on which of the two values
        // counts.
        QTest::newRow("a repeated key") << created(message(R"("text":"a","text":"b")")) << false;
        QTest::newRow("a bad time") << created(message({}).replace("2026-01-05T10:00:00Z", "yesterday")) << false;
        QTest::newRow("no author") << created(R"({"id":"m1","conversationId":"c1","seq":7,)"
                                              R"("createdAt":"2026-01-05T10:00:00Z"})")
                                   << false;
        QTest::newRow("another type") << QByteArray(R"({"seq":12,"type":"message.updated","message":)" + message({})
                                                    + "}")
                                      << false;
        QTest::newRow("read marks") << QByteArray(R"({"seq":12,"type":"read.updated","readUpTo":5})") << false;
        // A new member sent in the event moves it to the general reader, so nothing is silently
        // skipped on the fast path.
        QTest::newRow("a member of the event unknown here") << created(message({}), R"(,"extra":1)") << false;
        QTest::newRow("not JSON") << QByteArray(R"({"seq":12,"type":)") << false;
        // The byte 0xff never occurs in valid UTF-8. It is added by hand because the text around
        // it is a normal literal.
        QTest::newRow("not UTF-8") << created(message(QByteArray("\"text\":\"") + char(0xff) + "\"")) << false;
        // The general reader changes such a name, so taking it here unchanged would make the two
        // records differ.
        QTest::newRow("an author's name with a direction override")
            << created(R"({"id":"m1","conversationId":"c1","seq":7,"createdAt":"2026-01-05T10:00:00Z",)"
                       R"("author":{"id":"a1","displayName":"Ala \u202Etxt.exe"}})")
            << false;
    }

    // Names, titles and file names from others lose the controls that reorder what they read; the
    // letters of right-to-left scripts stay.
    void namesWithoutDirectionControls()
    {
        // The escapes reach the JSON parser undecoded and are decoded there. Only the override
        // goes; the spaces around it and the four Hebrew letters stay.
        const ActorRef actor = ActorRef::fromJson(parse(
            QStringLiteral(R"({"id":"a1","displayName":"Ala \u202Egnp.exe \u05e9\u05dc\u05d5\u05dd"})").toUtf8()));
        QCOMPARE(actor.displayName, QStringLiteral("Ala gnp.exe \u05e9\u05dc\u05d5\u05dd"));
        // Covers a pair of isolates around a word and another override: all three controls vanish,
        // and the single space between the words is left.
        const Conversation group = Conversation::fromJson(parse(
            R"({"id":"c1","kind":"group","title":"\u2067Team\u2069 \u202Dx","updatedAt":"2026-01-05T09:00:00Z"})"));
        QCOMPARE(group.title, QStringLiteral("Team x"));
        const NodeRef file = NodeRef::fromJson(parse(R"({"id":"n1","name":"invoice\u202Efdp.exe","sizeBytes":1})"));
        QCOMPARE(file.name, QStringLiteral("invoicefdp.exe"));
        // From the stream, the general reader drops them as well.
        const QByteArray event = R"({"seq":12,"type":"message.created","conversationId":"c1","message":)"
                                 R"({"id":"m1","conversationId":"c1","seq":7,"createdAt":"2026-01-05T10:00:00Z",)"
                                 R"("author":{"id":"a1","displayName":"Ala \u202Etxt.exe"}}})";
        // Both halves matter: the fast reader has to decline first, because only then does the
        // event reach the reader that drops the control.
        QVERIFY(!readPlainMessageEvent(event));
        const ChatEvent read = ChatEvent::fromJson(QJsonDocument::fromJson(event).object());
        QVERIFY(read.message);
        QCOMPARE(read.message->author.displayName, QStringLiteral("Ala txt.exe"));
    }
    void streamEventsReadAlike()
    {
        QFETCH(QByteArray, event);
        QFETCH(bool, fast);
        const std::optional<ChatEvent> quick = readPlainMessageEvent(event);
        QCOMPARE(quick.has_value(), fast);
        // A declined event has nothing to compare; its row ends once the refusal itself has been
        // checked.
        if (!quick)
            return;
        const QJsonDocument document = QJsonDocument::fromJson(event);
        QVERIFY(document.isObject());
        // Compares the whole event, so a field added to ChatEvent and its equality but read by
        // only one of the readers shows up here, provided that a row carries it.
        QCOMPARE(*quick, ChatEvent::fromJson(document.object()));
    }

    // A message the cache keeps: the fast reader takes a plain one by itself (the server's text, or what a
    // plain record writes), reads it as the record's reader does, and leaves any other to that reader.
    void cachedMessagesReadAlike_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fast"); // the fast reader takes it
        // Hides the file's own written() within this function: this one takes a record and gives
        // its compact JSON text, with no reading back.
        const auto written = [](const Message &m) { return QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact); };
        Message plain = Message::fromJson(parse(message(R"("text":"Dzień dobry","clientMessageId":"k1")")));
        // Set on the record, as message() offers only the fixed author, so that the written text
        // comes from a richer one.
        plain.author.numberLabel = QStringLiteral("201");
        plain.author.kind = ActorKind::sharedNumber;
        // A copy of the plain record, so the reaction alone accounts for the different outcome of
        // the two rows below.
        Message reacted = plain;
        reacted.reactions = {Reaction{ReactionKind::agree, 2, true}};
        QTest::newRow("plain") << message(R"("text":"Zażółć gęślą \u0105 😀","attachments":[],)"
                                          R"("clientMessageId":"k1","reactions":[],"version":3)")
                               << true;
        QTest::newRow("the fewest members") << message({}) << true;
        QTest::newRow("null text") << message(R"("text":null)") << true;
        // Ties the fast reader to toJson: if the writer starts to put out a member the reader
        // doesn't take, this row fails.
        QTest::newRow("a plain record as written") << written(plain) << true;
        QTest::newRow("a record with a reaction as written") << written(reacted) << false;
        QTest::newRow("a thread reply") << message(R"("threadRootId":"m0")") << false;
        QTest::newRow("text of the wrong type") << message(R"("text":5)") << false;
        QTest::newRow("a repeated key") << message(R"("text":"a","text":"b")") << false;
        QTest::newRow("a bad time") << message({}).replace("2026-01-05T10:00:00Z", "yesterday") << false;
        // Here a bare message is expected, so the event around it is declined even though the
        // message inside is plain.
        QTest::newRow("an event") << QByteArray(R"({"seq":12,"type":"message.created","message":)" + message({}) + "}")
                                  << false;
        // Twenty bytes end in the middle of the second key, as in a text cut short.
        QTest::newRow("not JSON") << message({}).left(20) << false;
        QTest::newRow("an author's name with a direction override")
            << QByteArray(R"({"id":"m1","conversationId":"c1","seq":7,"createdAt":"2026-01-05T10:00:00Z",)"
                          R"("author":{"id":"a1","displayName":"Ala \u202Etxt.exe"}})")
            << false;
    }
    void cachedMessagesReadAlike()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, fast);
        const std::optional<Message> quick = readPlainMessage(text);
        QCOMPARE(quick.has_value(), fast);
        if (!quick)
            return;
        // Taking a text isn't enough: the result has to equal what the record's own reader makes
        // of the same bytes.
        QCOMPARE(*quick, Message::fromJson(parse(text)));
    }
};

// Runs the tests with a core application and no GUI, so no display is needed. The moc file has to
// be included after it because the Q_OBJECT class lives in this source file, not in a header.
QTEST_GUILESS_MAIN(ChatRecordsTest)
#include "test_chat_records.moc"
