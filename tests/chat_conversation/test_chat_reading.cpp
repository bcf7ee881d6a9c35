// The pure rules of reading conversations, as tables: bubbles, runs, day rows and delivery status of
// the timeline; the conversation list's preview line, file label and filter; mentions (encoding with
// the word-end rule, decoding, the query being typed, matching, pieces); typing, reaction and thread
// texts with their plural forms in both languages; voice durations; and the dial string of a number.

#include "features/chat/conversation/conversation_screen_model.h"
#include "features/chat/find/mentions.h"
#include "features/chat/timeline/chat_formats.h"
#include "features/chat/timeline/timeline.h"
#include "features/chat/voice/voice_views.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The table rows name their language by code, so one test body serves both English and Polish. The
// result is held by reference, and reactionTexts holds both languages at the same time, so looking
// up one must leave the other valid.
const AppLocalizations &texts(const QString &language) { return lookupAppLocalizations(language); }

// These ids also end up inside mention tokens such as "<@" + janId + ">". The mention tests leave
// meId out of the people they pass, so there it stands for a person whose name cannot be resolved.
const QString meId = QStringLiteral("a0000000-0000-4000-8000-000000000001");
const QString annaId = QStringLiteral("a0000000-0000-4000-8000-000000000002");
const QString janId = QStringLiteral("a0000000-0000-4000-8000-000000000003");

// Sets the id and display name and leaves the rest of the reference at its defaults. A test that
// needs a number beside the name sets numberLabel itself, as messageRow does.
ActorRef person(const QString &id, const QString &name)
{
    ActorRef a;
    a.id = id;
    a.displayName = name;
    return a;
}

// 2024-05-01 10:00 UTC plus the given seconds.
Timestamp moment(qint64 seconds) { return Timestamp(std::chrono::seconds(1714557600 + seconds)); }

// The sequence number also gives the id and the text, so msg(2, ...) has id "m2" and text "text
// 2". Anyone other than meId is named "Anna Nowak", so a test that wants a different author
// replaces the author afterwards.
Message msg(qint64 seq, const QString &authorId, qint64 seconds)
{
    Message m;
    m.id = QStringLiteral("m%1").arg(seq);
    m.conversationId = QStringLiteral("c1");
    m.seq = seq;
    m.author = person(authorId, authorId == meId ? QStringLiteral("Ja") : QStringLiteral("Anna Nowak"));
    m.text = QStringLiteral("text %1").arg(seq);
    m.createdAt = moment(seconds);
    return m;
}

// An outbox entry that is still waiting: the failure flag is left at its default, and tests that
// need a failed entry set it and the code. The id given here is the client message id, which later
// serves as the key of the bubble.
OutboxEntry pending(const QString &id, qint64 seconds)
{
    OutboxEntry e;
    e.clientMessageId = id;
    e.conversationId = QStringLiteral("c1");
    e.text = QStringLiteral("pending");
    e.createdAt = moment(seconds);
    return e;
}

// Flattens the rows to short strings so that a whole timeline can be compared in one list. A
// bubble gets "+" when it starts a run and "!" when it shows its delivery status, so "m4+!" means
// both and "m3" neither. Day rows give their bare key.
QStringList keysOf(const QList<TimelineRow> &rows)
{
    QStringList out;
    for (const TimelineRow &row : rows)
        out << row.key
                + (row.kind == TimelineRow::Kind::bubble
                       ? QStringLiteral("%1%2").arg(row.startsRun ? "+" : "").arg(row.showsStatus ? "!" : "")
                       : QString());
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, calling it once for each row of that table. Many slots share the name of the function
// they test, so those calls are written with vq::, because inside the class the bare name would
// find the slot instead.
class ChatReadingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // -- timeline ---------------------------------------------------------------------------------

    void pendingBubblesFollowAndKeepTheirKey()
    {
        // The same message is present twice: delivered, with the client id "cm-1", and still
        // waiting in the outbox under that id. This is the overlap that exists between the arrival
        // of a message and the removal of its outbox entry.
        Message delivered = msg(2, meId, 60);
        delivered.clientMessageId = QStringLiteral("cm-1");
        const QList<Bubble> b =
            bubbles({msg(1, annaId, 0), delivered},
                    {pending(QStringLiteral("cm-1"), 59), pending(QStringLiteral("cm-2"), 61)}, meId);
        // Two messages and two entries give three bubbles, because the entry "cm-1" is dropped in
        // favour of the delivered message with the same client id.
        QCOMPARE(b.size(), 3);
        QCOMPARE(b[0].key, QStringLiteral("m1"));
        QVERIFY(!b[0].mine);
        // The delivered bubble keeps the client id as its key instead of changing to "m2", so the
        // key is the same before and after delivery. Message 1 has no client id and falls back to
        // its message id.
        QCOMPARE(b[1].key, QStringLiteral("cm-1"));
        QVERIFY(b[1].mine && !b[1].pending());
        QCOMPARE(b[2].key, QStringLiteral("cm-2"));
        // A waiting bubble counts as mine although it carries no author, so code that reads the
        // author of a bubble must first check that there is one.
        QVERIFY(b[2].mine && b[2].pending() && !b[2].author);
    }

    void timelineOutboxTakesConversationAndAlsoShownReplies()
    {
        // A reply with a thread root belongs to its thread and is left out of the conversation's
        // own outbox, unless it is also marked to appear in the conversation.
        OutboxEntry inThread = pending(QStringLiteral("t"), 0);
        inThread.threadRootId = QStringLiteral("m1");
        // Copied from the thread reply so that the two differ in nothing but their id and the
        // alsoInConversation flag. The flag alone therefore decides which of them is kept.
        OutboxEntry alsoShown = inThread;
        alsoShown.clientMessageId = QStringLiteral("a");
        alsoShown.alsoInConversation = true;
        OutboxEntry elsewhere = pending(QStringLiteral("e"), 0);
        elsewhere.conversationId = QStringLiteral("c2");
        const QList<OutboxEntry> out =
            conversationOutbox({pending(QStringLiteral("p"), 0), inThread, alsoShown, elsewhere}, QStringLiteral("c1"));
        // Of the four entries, "t" drops out as a plain thread reply and "e" because it belongs to
        // "c2". The two that remain keep the order in which they were passed.
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0].clientMessageId, QStringLiteral("p"));
        QCOMPARE(out[1].clientMessageId, QStringLiteral("a"));
    }

    // Whether a bubble continues the run of the one before it. The time limit is exclusive: 299
    // seconds apart still joins and 300 does not. A change of side or author, and reactions or a
    // thread on the earlier bubble, also end the run.
    void joins_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<bool>("joined");
        QTest::newRow("299 s apart") << "299" << true;
        QTest::newRow("300 s apart") << "300" << false;
        QTest::newRow("other side") << "side" << false;
        QTest::newRow("other author") << "author" << false;
        QTest::newRow("after reactions") << "reactions" << false;
        QTest::newRow("after thread replies") << "thread" << false;
        QTest::newRow("two pending") << "pending" << true;
        // A waiting bubble does not join a delivered one, even when both are mine and 10 seconds
        // apart, while two waiting bubbles do join each other.
        QTest::newRow("delivered then pending") << "deliveredPending" << false;
        QTest::newRow("no previous") << "none" << false;
    }
    void joins()
    {
        QFETCH(QString, case_);
        QFETCH(bool, joined);
        // The base case is two of my messages 299 seconds apart, which would join. The cases below
        // then change one condition, so a result of false comes from that condition and not from
        // the time between them.
        QList<Message> messages{msg(1, meId, 0), msg(2, meId, case_ == u"300" ? 300 : 299)};
        QList<OutboxEntry> outbox;
        // For "side" the first message stays mine and the second becomes Anna's. For "author" the
        // first becomes Jan's as well, so both are on the other side and the authors alone differ.
        if (case_ == u"side" || case_ == u"author")
            messages[1].author = person(annaId, QStringLiteral("Anna"));
        if (case_ == u"author") {
            messages[0].author = person(janId, QStringLiteral("Jan"));
            messages[0].author.id = janId;
        }
        // The reaction goes on the earlier message, because what is attached below a bubble
        // separates it from the next one. The thread summary is placed on the same message for the
        // same reason.
        if (case_ == u"reactions")
            messages[0].reactions = {Reaction{ReactionKind::agree, 1, false}};
        if (case_ == u"thread")
            messages[0].thread = ThreadSummary{2, moment(10)};
        // With no delivered messages left, both bubbles come from the outbox and the comparison is
        // between two waiting ones.
        if (case_ == u"pending") {
            messages.clear();
            outbox = {pending(QStringLiteral("a"), 0), pending(QStringLiteral("b"), 10)};
        }
        if (case_ == u"deliveredPending") {
            messages.removeLast();
            outbox = {pending(QStringLiteral("b"), 10)};
        }
        const QList<Bubble> b = bubbles(messages, outbox, meId);
        // The first bubble of a timeline has nothing before it, which is passed as a null pointer.
        // The early return matters, since the pair of base messages compared at the end would join
        // and contradict this row.
        if (case_ == u"none") {
            QCOMPARE(vq::joins(nullptr, b[0]), joined);
            return;
        }
        QCOMPARE(vq::joins(&b[0], b[1]), joined);
    }

    void rowsOpenDaysAndShowStatus()
    {
        // The zone is passed explicitly so that the day borders do not depend on the machine that
        // runs the test. The fourth message is at 22:00 UTC on 1 May, which is exactly 00:00 on 2
        // May in Warsaw, so it opens a new day there but would not in UTC.
        const QTimeZone warsaw("Europe/Warsaw");
        // 10:00 UTC is 12:00 in Warsaw; + 12 h is past midnight there.
        const QList<Bubble> b =
            bubbles({msg(1, annaId, 0), msg(2, meId, 10), msg(3, meId, 20), msg(4, meId, 12 * 3600)},
                    {pending(QStringLiteral("p"), 12 * 3600 + 5)}, meId);
        // "m2" starts a run because the side changes, and "m3" joins it 10 seconds later. "m4"
        // starts one after the 12 hours, and "p" because a waiting bubble does not join a
        // delivered one. Status is shown on "m4", the last of my delivered messages, and on the
        // waiting "p", but not on the earlier "m2" and "m3".
        QCOMPARE(keysOf(rows(b, {}, warsaw)),
                 (QStringList{"day-2024-05-01T00:00:00.000", "m1+", "m2+", "m3", "day-2024-05-02T00:00:00.000", "m4+!",
                              "p+!"}));
        QCOMPARE(rows(b, {}, warsaw).first().day, QDate(2024, 5, 1));
    }

    // -- delivery line -----------------------------------------------------------------------------

    void deliveryText_data()
    {
        // The state column has two uses. "unread", "read", "group" and "pending" name a setup, and
        // any other value is taken as the failure code of a failed outbox entry.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sent, not read yet") << "en"
                                            << "unread"
                                            << "14:05, sent";
        QTest::newRow("read") << "en"
                              << "read"
                              << "14:05, read";
        QTest::newRow("read, Polish") << "pl"
                                      << "read"
                                      << "14:05, przeczytano";
        QTest::newRow("group says sent") << "en"
                                         << "group"
                                         << "14:05, sent";
        QTest::newRow("pending") << "en"
                                 << "pending"
                                 << "Sending";
        QTest::newRow("too long") << "en"
                                  << "CHAT_MESSAGE_TOO_LONG"
                                  << "Not sent. This message is too long. Shorten it or send it in two parts.";
        QTest::newRow("file missing on desktop")
            << "en"
            << "CLIENT_FILE_MISSING"
            << "Not sent. The attached file is no longer on this computer. Add it again.";
        // A code without a text of its own gives the bare "Not sent", with no reason and without
        // showing the code. Waiting and failed messages also leave out the time that the delivered
        // ones show.
        QTest::newRow("other code") << "en"
                                    << "CHAT_OTHER"
                                    << "Not sent";
        QTest::newRow("Polish, forbidden")
            << "pl"
            << "COLLABORATION_FORBIDDEN"
            << "Nie wysłano. Nie masz do tego uprawnień. W razie potrzeby poproś administratora.";
    }
    void deliveryText()
    {
        QFETCH(QString, language);
        QFETCH(QString, state);
        QFETCH(QString, expected);
        Conversation c;
        c.id = QStringLiteral("c1");
        // The message under test has sequence number 5. A read position of 4 leaves it unread, and
        // 5 already counts as read, so the comparison includes the equal case.
        c.peerReadSeq = state == u"unread" ? 4 : 5;
        // The read position stays at 5 here, which in a direct conversation would give "read". The
        // expected "sent" therefore comes from the conversation being a group.
        if (state == u"group")
            c.kind = ConversationKind::group;
        QList<OutboxEntry> outbox;
        QList<Message> messages{msg(5, meId, 0)};
        // Every state other than the three delivered ones is built from the outbox, so the
        // delivered message is removed first and the waiting or failed entry is the single bubble.
        if (state != u"unread" && state != u"read" && state != u"group") {
            messages.clear();
            OutboxEntry e = pending(QStringLiteral("p"), 0);
            if (state != u"pending") {
                e.failed = true;
                e.failureCode = state;
            }
            outbox << e;
        }
        const Bubble b = bubbles(messages, outbox, meId).first();
        // The time is passed in as finished text, so the expected lines do not depend on a time
        // zone or a clock format.
        QCOMPARE(vq::deliveryText(texts(language), b, c, QStringLiteral("14:05"), true), expected);
    }

    // -- message rows ------------------------------------------------------------------------------

    void messageRow_data()
    {
        // A row names a setup, the layout, one field of the resulting map and the value expected
        // there. Several rows can share a setup and look at different fields of it.
        QTest::addColumn<QString>("case_");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("group author line at a run's start")
            << "groupOther" << true << "authorLine" << QVariant("Anna Nowak");
        // The same setup as the row before, with the layout alone changed: phones add the author's
        // number label to the name, and desktop shows the name by itself.
        QTest::newRow("with the number on phones")
            << "groupOther" << false << "authorLine" << QVariant("Anna Nowak 202");
        QTest::newRow("no author line in a run") << "groupOtherJoined" << true << "authorLine" << QVariant("");
        QTest::newRow("own messages have none") << "groupMine" << true << "authorLine" << QVariant("");
        QTest::newRow("direct conversations have none") << "directOther" << true << "authorLine" << QVariant("");
        QTest::newRow("last own delivered, read") << "directMine" << true << "footerText" << QVariant("14:05, read");
        QTest::newRow("in a group always sent") << "groupMine" << true << "footerText" << QVariant("14:05, sent");
        QTest::newRow("failed: no footer") << "failed" << true << "footer" << QVariant("none");
        QTest::newRow("failed: danger border") << "failed" << true << "border" << QVariant("danger");
        QTest::newRow("failed: the reason")
            << "failed" << true << "failureText"
            << QVariant("Not sent. This message is too long. Shorten it or send it in two parts.");
        QTest::newRow("deleted: no fill") << "deleted" << true << "fill" << QVariant("none");
        QTest::newRow("deleted: the text")
            << "deleted" << true << "accessibleName" << QVariant("Anna Nowak, 14:05, Message deleted");
        QTest::newRow("deleted: no reactions") << "deleted" << true << "reactionCount" << QVariant(0);
        QTest::newRow("one PDF is a card on phones") << "pdf" << false << "fileCard" << QVariant(true);
        QTest::newRow("no cards on desktop") << "pdf" << true << "fileCard" << QVariant(false);
        QTest::newRow("an image with a thumbnail is no card") << "image" << false << "fileCard" << QVariant(false);
        // The panel wording needs both the desktop layout and a current path that points at this
        // thread. The same setup on a phone gives the ordinary "in thread" wording, as a row
        // further down shows.
        QTest::newRow("thread in the panel")
            << "threadOpen" << true << "threadText" << QVariant("1 reply, open in the panel");
        QTest::newRow("thread in the panel: accent border") << "threadOpen" << true << "border" << QVariant("accent");
        QTest::newRow("thread elsewhere") << "thread" << true << "threadText" << QVariant("5 replies in thread");
        QTest::newRow("no panel on phones") << "threadOpen" << false << "threadText" << QVariant("1 reply in thread");
        QTest::newRow("highlighted target") << "highlighted" << true << "border" << QVariant("highlight");
        QTest::newRow("own accent: no border") << "directMine" << true << "border" << QVariant("none");
        QTest::newRow("others: thin border") << "directOther" << true << "border" << QVariant("thin");
        // The spoken name is put together in a fixed order: author, time, where it was forwarded
        // from, the text and then the edited mark.
        QTest::newRow("spoken with edits and forwards")
            << "edited" << true << "accessibleName"
            << QVariant("Anna Nowak, 14:05, Forwarded message from: Jan, text 1, edited");
    }
    void messageRow()
    {
        QFETCH(QString, case_);
        QFETCH(bool, desktop);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        Conversation c;
        c.id = QStringLiteral("c1");
        // The prefix of the case name selects the kind of conversation, so a new case that needs a
        // group must have a name starting with "group".
        c.kind = case_.startsWith(u"group") ? ConversationKind::group : ConversationKind::direct;
        // Above the sequence numbers used here, so my message in a direct conversation reads as
        // read. The group case gets the same position and must still say "sent".
        c.peerReadSeq = 9;
        QList<Message> messages{msg(1, annaId, 0)};
        messages[0].author.numberLabel = QStringLiteral("202");
        QList<OutboxEntry> outbox;
        // Index of the bubble to examine among the bubbles, not among the rows. It moves to the
        // second one for the case that checks a bubble inside a run.
        qsizetype shown = 0;
        if (case_ == u"groupOtherJoined") {
            messages << msg(2, annaId, 10);
            shown = 1;
        }
        if (case_ == u"groupMine" || case_ == u"directMine")
            messages[0].author = person(meId, QStringLiteral("Ja"));
        if (case_ == u"failed") {
            messages.clear();
            OutboxEntry e = pending(QStringLiteral("p"), 0);
            e.failed = true;
            e.failureCode = QStringLiteral("CHAT_MESSAGE_TOO_LONG");
            outbox << e;
        }
        // A reaction is put on the deleted message on purpose. Without it, the expected count of 0
        // would hold even if deletion did not hide reactions.
        if (case_ == u"deleted") {
            messages[0].deletedAt = moment(5);
            messages[0].reactions = {Reaction{ReactionKind::agree, 1, false}};
        }
        // A message with one file and no text. The two cases share the file name and differ in the
        // type and the thumbnail, so these decide whether a phone shows the file as a card.
        if (case_ == u"pdf" || case_ == u"image") {
            messages[0].text.reset();
            NodeRef node;
            node.id = QStringLiteral("n");
            node.name = QStringLiteral("offer");
            node.mime = case_ == u"pdf" ? QStringLiteral("application/pdf") : QStringLiteral("image/png");
            node.hasThumbnail = case_ == u"image";
            messages[0].attachments = {node};
        }
        if (case_ == u"threadOpen")
            messages[0].thread = ThreadSummary{1, moment(60)};
        if (case_ == u"thread")
            messages[0].thread = ThreadSummary{5, moment(60)};
        if (case_ == u"edited") {
            messages[0].editedAt = moment(9);
            messages[0].forwardedFrom = ForwardedFrom{QStringLiteral("Jan"), moment(-99)};
        }
        const QList<TimelineRow> timeline = rows(bubbles(messages, outbox, meId));
        // Row 0 is the day row that opens the timeline, so the bubbles start at index 1. With
        // shown equal to 1 this picks the second message, which follows on the same day.
        const TimelineRow &row = timeline[1 + shown];
        // The path is what tells the row that its thread is open: it ends in "/thread/m1" for that
        // case and stops at the conversation for the others.
        const QVariantMap map =
            bubbleRowMap(texts(QStringLiteral("en")), row, c, meId, desktop, case_ == u"highlighted", true,
                         case_ == u"threadOpen" ? QStringLiteral("/chat/c/c1/thread/m1") : QStringLiteral("/chat/c/c1"),
                         QStringLiteral("14:05"));
        // "reactionCount" and "threadText" are not keys of the map but are worked out here from
        // the reaction list and the nested thread map. The other fields are compared as text,
        // which turns booleans into "true" or "false" and reads an absent key as an empty string.
        if (field == u"reactionCount")
            QCOMPARE(QVariant(map.value("reactions").toList().size()), expected);
        else if (field == u"threadText")
            QCOMPARE(map.value("thread").toMap().value("text"), expected);
        else
            QCOMPARE(map.value(field).toString(), expected.toString());
    }

    // -- the conversation list ---------------------------------------------------------------------

    void lastFilesLabel_data()
    {
        // One file shows its name, with a "Photo" prefix for images and "Attachment" when the name
        // is empty. With several files the label is only the count, and the name and type no
        // longer matter.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("photo") << "en" << 1 << "image/jpeg"
                               << "a.jpg"
                               << "Photo: a.jpg";
        QTest::newRow("zdjęcie") << "pl" << 1 << "image/png"
                                 << "a.png"
                                 << "Zdjęcie: a.png";
        QTest::newRow("a document") << "en" << 1 << "application/pdf"
                                    << "offer.pdf"
                                    << "offer.pdf";
        QTest::newRow("no name") << "en" << 1 << "application/pdf"
                                 << ""
                                 << "Attachment";
        QTest::newRow("3 files") << "en" << 3 << "image/png"
                                 << "a.png"
                                 << "3 files";
        QTest::newRow("3 pliki") << "pl" << 3 << ""
                                 << ""
                                 << "3 pliki";
        QTest::newRow("5 plików") << "pl" << 5 << ""
                                  << ""
                                  << "5 plików";
        // Polish chooses the plural form by the last digits: 3 and 22 take "pliki", while 5 takes
        // "plików". The row with 22 shows that a large number ending in 2 goes with the small
        // ones.
        QTest::newRow("22 pliki") << "pl" << 22 << ""
                                  << ""
                                  << "22 pliki";
    }
    void lastFilesLabel()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, mime);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The fields are filled in the order count, name, type, while the table columns run count,
        // type, name. Both are strings, so exchanging them would still compile and give wrong
        // labels.
        QCOMPARE(vq::lastFilesLabel(texts(language), PreviewFiles{count, name, mime}), expected);
    }

    void previewLine_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("expected");
        // In a group the text is preceded by the first word of the author's name, or by "You" for
        // my own message. A direct conversation has no such prefix.
        QTest::newRow("group, someone else") << "group"
                                             << "Anna: hello";
        QTest::newRow("group, mine") << "mine"
                                     << "You: hello";
        QTest::newRow("direct") << "direct"
                                << "hello";
        QTest::newRow("failure wins over typing") << "failed"
                                                  << "Message not sent";
        QTest::newRow("typing in a group") << "typing"
                                           << "Jan is typing...";
        QTest::newRow("typing, direct") << "typingDirect"
                                        << "typing...";
        QTest::newRow("no messages") << "empty"
                                     << "No messages";
        QTest::newRow("deleted") << "deleted"
                                 << "Anna: Message deleted";
        QTest::newRow("voice") << "voice"
                               << "Voice message";
        QTest::newRow("empty text") << "blank"
                                    << "Attachment";
    }
    void previewLine()
    {
        QFETCH(QString, case_);
        QFETCH(QString, expected);
        Conversation c;
        c.id = QStringLiteral("c1");
        c.kind = ConversationKind::group;
        // The base case is a group whose last message is an ordinary text from someone else. The
        // conditions below each change what their case needs and leave the rest as it is.
        c.lastMessage = LastMessage{QStringLiteral("Anna Nowak"), QStringLiteral("hello"), moment(0), false, false, {}};
        QList<ActorRef> typers;
        bool failed = false;
        // My own message is recognised by name: the author's name is made equal to the one passed
        // as the last argument of previewLine.
        if (case_ == u"mine")
            c.lastMessage->authorName = QStringLiteral("Ja Sam");
        if (case_ == u"direct" || case_ == u"typingDirect" || case_ == u"voice" || case_ == u"blank")
            c.kind = ConversationKind::direct;
        // The failed case also gets someone typing, so that its row proves which of the two lines
        // takes precedence.
        if (case_ == u"failed" || case_ == u"typing" || case_ == u"typingDirect")
            typers = {person(janId, QStringLiteral("Jan Kowalski"))};
        failed = case_ == u"failed";
        if (case_ == u"empty")
            c.lastMessage.reset();
        if (case_ == u"deleted")
            c.lastMessage->deleted = true;
        // The preview text "hello" stays set, so the expected "Voice message" shows that the voice
        // flag is looked at before the text.
        if (case_ == u"voice")
            c.lastMessage->voice = true;
        if (case_ == u"blank")
            c.lastMessage->preview.clear();
        QCOMPARE(vq::previewLine(texts(QStringLiteral("en")), c, failed, typers, QStringLiteral("Ja Sam")), expected);
    }

    void conversationMatches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks") << "   " << true;
        // The query is trimmed and compared without case or diacritics, so "  zolc " finds "Żółć".
        // The letter ł has no Unicode decomposition into l and a mark, so removing combining marks
        // alone would not be enough for this row.
        QTest::newRow("name, folded") << "  zolc " << true;
        QTest::newRow("name, case") << "ŻÓŁĆ" << true;
        QTest::newRow("preview") << "faktur" << true;
        QTest::newRow("preview, Polish letters") << "przesylke" << true;
        QTest::newRow("miss") << "zupa" << false;
    }
    void conversationMatches()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        Conversation c;
        c.kind = ConversationKind::group;
        c.title = QStringLiteral("Żółć Team");
        // The title and the preview share no searched word, so a row shows which of the two was
        // matched: "zolc" is found in the title, "faktur" and "przesylke" in the preview.
        c.lastMessage = LastMessage{
            QStringLiteral("Anna"), QStringLiteral("Wysłałam przesyłkę i fakturę"), moment(0), false, false, {}};
        QCOMPARE(vq::conversationMatches(c, query), matches);
    }

    // -- mentions ----------------------------------------------------------------------------------

    void encodeMentions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A label is replaced only where the word ends. "@Janusz" contains "@Jan" but goes on with
        // a letter and stays as typed, while the full stop after the second "@Jan" ends the word.
        QTest::newRow("word end") << "@Janusz i @Jan." << QString("@Janusz i <@" + janId + ">.");
        QTest::newRow("end of text") << "hej @Jan" << QString("hej <@" + janId + ">");
        QTest::newRow("followed by a digit") << "@Jan2"
                                             << "@Jan2";
        QTest::newRow("longer label first")
            << "@Jan Kowalski i @Jan" << QString("<@" + annaId + "> i <@" + janId + ">");
        QTest::newRow("everyone") << "@everyone, look"
                                  << "<@all>, look";
    }
    void encodeMentions()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // "Jan" is listed before "Jan Kowalski", so the longer label has to win by its length and
        // not by its place. The word-end rule would not help here: the blank after "@Jan" ends a
        // word, and replacing it first would leave " Kowalski" behind as text.
        const QList<ComposerMention> chosen{ComposerMention::person(person(janId, QStringLiteral("Jan"))),
                                            ComposerMention::person(person(annaId, QStringLiteral("Jan Kowalski"))),
                                            ComposerMention::everyone(QStringLiteral("everyone"))};
        QCOMPARE(vq::encodeMentions(text, chosen), expected);
    }

    void decodeMentions()
    {
        // The text has one known person twice, the token for everyone and a person who is not
        // among those passed to the call.
        const QString text = "<@" + janId + "> and <@" + janId + ">, <@all> and <@" + meId + ">";
        const DecodedMentions d =
            vq::decodeMentions(text, {person(janId, QStringLiteral("Jan"))}, QStringLiteral("wszyscy"));
        // An unknown person decodes to a bare "@", so the raw id does not appear in the text. The
        // list of mentions holds one entry for the repeated Jan and one for everyone, and none for
        // the unknown person.
        QCOMPARE(d.text, QStringLiteral("@Jan and @Jan, @wszyscy and @"));
        QCOMPARE(d.mentions.size(), 2);
        QCOMPARE(d.mentions[0].token, QString("<@" + janId + ">"));
        QCOMPARE(d.mentions[1].token, QStringLiteral("<@all>"));
        // Equal by token whatever the label.
        QVERIFY((ComposerMention{QStringLiteral("@a"), QStringLiteral("<@all>")} == ComposerMention::everyone("b")));
        // The label is compared separately because equality of mentions looks at the token alone
        // and would not notice a label lost on the way through JSON.
        QCOMPARE(ComposerMention::fromJson(d.mentions[0].toJson()).label, QStringLiteral("@Jan"));
    }

    void mentionQueryAt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("start");
        // The at sign counts when it is at the start or follows white space, and the query is what
        // stands between it and the caret. It may be empty, as here, right after the sign is
        // typed. The start is the position of the sign itself.
        QTest::newRow("blank and at sign") << "hi @" << 4 << true << "" << 3;
        QTest::newRow("after a letter") << "mail@x" << 6 << false << "" << 0;
        QTest::newRow("start of text") << "@An" << 3 << true << "An" << 0;
        // The search stops at the nearest at sign before the caret. That one is at position 3 and
        // follows the letter "a", so there is no query, and the first sign is not tried instead.
        QTest::newRow("second at sign") << "@a@b" << 4 << false << "" << 0;
        // The sign is at position 4 and the caret at 7, so the query is the two characters at 5
        // and 6, "Ja". The rest of the word after the caret is left out.
        QTest::newRow("caret inside the word") << "hej @Janusz" << 7 << true << "Ja" << 4;
        // A caret outside the text, here 3 in a text of length 2 or -1 in the next row, gives no
        // query.
        QTest::newRow("caret beyond") << "@a" << 3 << false << "" << 0;
        QTest::newRow("caret below 0") << "@a" << -1 << false << "" << 0;
        QTest::newRow("after a new line") << "x\n@Ew" << 5 << true << "Ew" << 2;
    }
    void mentionQueryAt()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(bool, found);
        QFETCH(QString, query);
        QFETCH(int, start);
        const auto q = vq::mentionQueryAt(text, caret);
        QCOMPARE(q.has_value(), found);
        // The query and start columns hold mere fillers in the rows that expect nothing, so they
        // are compared only when a result is due.
        if (found)
            QCOMPARE(*q, (MentionQuery{query, start}));
    }

    void mentionMatches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("without diacritics") << "lukasz" << true;
        QTest::newRow("case") << "ŁUK" << true;
        QTest::newRow("second word") << "zol" << true;
        // The query must match from the start of a word: "zol" finds the second word "Żółw", but
        // "kasz" inside "Łukasz" is no match.
        QTest::newRow("middle of a word") << "kasz" << false;
    }
    void mentionMatches()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        // The label has two blanks between its words, so splitting it must cope with an empty part
        // in the middle.
        QCOMPARE(vq::mentionMatches(QStringLiteral("Łukasz  Żółw"), query), matches);
    }

    void mentionPieces()
    {
        const QString text = "Hi <@" + janId + ">, <@all> and <@" + meId + ">!";
        const QList<MentionPiece> p =
            vq::mentionPieces(text, {person(janId, QStringLiteral("Jan"))}, QStringLiteral("everyone"));
        // Plain text has no id, and a mention carries the id to open, with "all" for everyone.
        // Unlike decodeMentions, which leaves an unknown person out of its list, this keeps the id
        // beside the bare "@". Text after the last token becomes a piece too.
        QCOMPARE(p,
                 (QList<MentionPiece>{{"Hi ", {}},
                                      {"@Jan", janId},
                                      {", ", {}},
                                      {"@everyone", QStringLiteral("all")},
                                      {" and ", {}},
                                      {"@", meId},
                                      {"!", {}}}));
    }

    // -- typing, reactions, threads, voice ----------------------------------------------------------

    void typingText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nobody") << "en" << QStringList{} << "";
        QTest::newRow("one") << "en" << QStringList{"Anna Nowak"} << "Anna is typing...";
        QTest::newRow("one, Polish") << "pl" << QStringList{"Anna Nowak"} << "Anna pisze...";
        QTest::newRow("no blank") << "en" << QStringList{"Recepcja"} << "Recepcja is typing...";
        // The first name is whatever comes before the first blank, and the name is not trimmed
        // beforehand. A leading blank therefore leaves an empty name in front of " is typing...".
        QTest::newRow("leading blank") << "en" << QStringList{" Anna"} << " is typing...";
        QTest::newRow("two") << "en" << QStringList{"Anna Nowak", "Jan Kowalski"} << "Anna and Jan are typing...";
        QTest::newRow("two, Polish") << "pl" << QStringList{"Anna Nowak", "Jan Kowalski"} << "Anna i Jan piszą...";
        // From three people on, the names are dropped for a general text. Two people are still
        // both named.
        QTest::newRow("three") << "en" << QStringList{"A", "B", "C"} << "Several people are typing...";
        QTest::newRow("three, Polish") << "pl" << QStringList{"A", "B", "C"} << "Kilka osób pisze...";
    }
    void typingText()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        QList<ActorRef> typers;
        // All typers get the same id, so the row with two names also shows that the text is built
        // from the names without merging people by id.
        for (const QString &name : names)
            typers << person(QStringLiteral("x"), name);
        QCOMPARE(vq::typingText(texts(language), typers), expected);
    }

    void reactionPeople_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("expected");
        // The count already includes me. One reaction that is mine is "only you", and a count of 2
        // with mine becomes "2 people, including you", not 3.
        QTest::newRow("only you") << "en" << 1 << true << "only you";
        QTest::newRow("tylko Ty") << "pl" << 1 << true << "tylko Ty";
        QTest::newRow("2 including you") << "en" << 2 << true << "2 people, including you";
        QTest::newRow("2, w tym Ty") << "pl" << 2 << true << "2 osoby, w tym Ty";
        QTest::newRow("5, w tym Ty") << "pl" << 5 << true << "5 osób, w tym Ty";
        // 12 ends in 2 but takes "osób" like 5, because 12 to 14 are exceptions in Polish. 22 goes
        // back to "osoby", so looking at the last digit alone would not be enough.
        QTest::newRow("12, w tym Ty") << "pl" << 12 << true << "12 osób, w tym Ty";
        QTest::newRow("22, w tym Ty") << "pl" << 22 << true << "22 osoby, w tym Ty";
        QTest::newRow("1 person") << "en" << 1 << false << "1 person";
        QTest::newRow("1 osoba") << "pl" << 1 << false << "1 osoba";
        QTest::newRow("2 osoby") << "pl" << 2 << false << "2 osoby";
        QTest::newRow("5 osób") << "pl" << 5 << false << "5 osób";
        QTest::newRow("12 osób") << "pl" << 12 << false << "12 osób";
        QTest::newRow("22 osoby") << "pl" << 22 << false << "22 osoby";
        QTest::newRow("5 people") << "en" << 5 << false << "5 people";
    }
    void reactionPeople()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(bool, mine);
        QFETCH(QString, expected);
        QCOMPARE(vq::reactionPeople(texts(language), Reaction{ReactionKind::agree, count, mine}), expected);
    }

    void reactionTexts()
    {
        const AppLocalizations &en = texts(QStringLiteral("en"));
        const AppLocalizations &pl = texts(QStringLiteral("pl"));
        QStringList labels;
        // Both languages are joined into one string per kind, such as "Done/Zrobione". The order
        // of the kinds in this loop must match the order of the expected list below.
        for (ReactionKind kind : {ReactionKind::agree, ReactionKind::done, ReactionKind::thanks, ReactionKind::seen,
                                  ReactionKind::question})
            labels << reactionLabel(en, kind) + QLatin1Char('/') + reactionLabel(pl, kind);
        QCOMPARE(labels,
                 (QStringList{"Agree/Zgoda", "Done/Zrobione", "Thanks/Dziękuję", "Seen/Widzę", "Question/Pytanie"}));
        // The last argument says whether the reaction is already mine: true offers to remove it
        // and false to add it.
        QCOMPARE(reactionAction(en, ReactionKind::done, true), QStringLiteral("Remove reaction: Done"));
        QCOMPARE(reactionAction(pl, ReactionKind::done, false), QStringLiteral("Dodaj reakcję: Zrobione"));
    }

    void threadRepliesText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("inPanel");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << "en" << 1 << false << "1 reply in thread";
        // In English zero takes the plural form, and 1 alone takes the singular.
        QTest::newRow("0") << "en" << 0 << false << "0 replies in thread";
        QTest::newRow("5") << "en" << 5 << false << "5 replies in thread";
        QTest::newRow("1, panel") << "en" << 1 << true << "1 reply, open in the panel";
        QTest::newRow("5, panel") << "en" << 5 << true << "5 replies, open in the panel";
        QTest::newRow("1, Polish") << "pl" << 1 << false << "1 odpowiedź w wątku";
        QTest::newRow("2, Polish") << "pl" << 2 << false << "2 odpowiedzi w wątku";
        QTest::newRow("5, Polish, panel") << "pl" << 5 << true << "5 odpowiedzi, otwarte w panelu";
    }
    void threadRepliesText()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(bool, inPanel);
        QFETCH(QString, expected);
        QCOMPARE(vq::threadRepliesText(texts(language), count, inPanel), expected);
    }

    void mentionsCount_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // Zero has a sentence of its own in both languages instead of a number with a plural form.
        QTest::newRow("0") << "en" << 0 << "No unread mentions";
        QTest::newRow("0, Polish") << "pl" << 0 << "Brak nieprzeczytanych wzmianek";
        QTest::newRow("1") << "en" << 1 << "1 unread mention";
        QTest::newRow("3, Polish") << "pl" << 3 << "3 nieprzeczytane wzmianki";
        QTest::newRow("12, Polish") << "pl" << 12 << "12 nieprzeczytanych wzmianek";
    }
    void mentionsCount()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, expected);
        // This looks the text up in the catalogue by its key, with no formatting function in
        // between. The key is a plain string, so renaming it in the catalogue shows up when the
        // test runs and not when it is compiled.
        QCOMPARE(texts(language).plural(u"chatMentionsUnread", count), expected);
    }

    void formatVoiceTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("5 s") << qint64(5000) << "0:05";
        QTest::newRow("65 s") << qint64(65000) << "1:05";
        QTest::newRow("600 s") << qint64(600000) << "10:00";
        // Minutes run on past 59 without an hours part. They are not padded, while the seconds
        // take two digits: 65000 ms is 1 minute and 5 seconds, shown as "1:05".
        QTest::newRow("65 min") << qint64(3900000) << "65:00";
        // Part seconds are cut off, not rounded, so 59900 ms stays at "0:59" and does not become
        // "1:00". A negative duration is shown as "0:00".
        QTest::newRow("59.9 s") << qint64(59900) << "0:59";
        QTest::newRow("negative") << qint64(-3000) << "0:00";
    }
    void formatVoiceTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(vq::formatVoiceTime(std::chrono::milliseconds(ms)), expected);
    }

    void dialString_data()
    {
        // Blanks, brackets, hyphens and dots are removed as mere grouping, while digits, the
        // leading plus, the star and the hash are kept because they are part of what is dialled.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("dialled");
        QTest::newRow("brackets") << "+48 (22) 101-20"
                                  << "+482210120";
        QTest::newRow("blanks") << "+48 600 100 200"
                                << "+48600100200";
        QTest::newRow("dots") << "600.100.200"
                              << "600100200";
        // Letters and the at sign are passed on unchanged. Dropping them would turn "100@host"
        // into "100", a different and dialable number, and whoever receives the string could no
        // longer tell that it was an address.
        QTest::newRow("an address stays refused") << "100@host"
                                                  << "100@host";
        QTest::newRow("star and hash") << "*72 #"
                                       << "*72#";
        // As the desktop's phone dock passes them, typed or from the keypad.
        QTest::newRow("dock: grouped with hyphens") << "+48 22 123-45-67"
                                                    << "+48221234567";
        QTest::newRow("dock: blank after the country code") << "+48 600100200"
                                                            << "+48600100200";
        QTest::newRow("dock: keypad with blanks") << "1 2 3"
                                                  << "123";
    }
    void dialString()
    {
        QFETCH(QString, shown);
        QFETCH(QString, dialled);
        QCOMPARE(vq::dialString(shown), dialled);
    }
};

// Runs the tests with a core application and no GUI, so the functions tested here must work
// without a window system. The include after it brings in the generated meta-object code, which is
// needed because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(ChatReadingTest)
#include "test_chat_reading.moc"
