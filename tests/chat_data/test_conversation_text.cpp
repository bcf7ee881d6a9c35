// A conversation's stored text written directly: the same bytes as the record's JSON object written by
// Qt, for every member present or absent and for text that needs escaping.

#include "features/chat/data/conversation_text.h"

#include <QJsonDocument>
#include <QTest>

using namespace vq;

// Lets a Conversation be a column of test data, which is held as a QVariant. The macro has to
// stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(vq::Conversation)

namespace {

Timestamp at(qint64 microseconds) { return Timestamp(std::chrono::microseconds(microseconds)); }

// Sets just the members a record cannot do without; the rest keep their defaults, which covers the
// absent side of each member.
Conversation plain()
{
    Conversation c;
    c.id = QStringLiteral("6f1c2a9e-8d4b-4c1e-9a7f-000000000001");
    c.updatedAt = at(1765720522971416);
    return c;
}

Conversation full()
{
    Conversation c = plain();
    c.kind = ConversationKind::group;
    c.title = QStringLiteral("Zespół — sprzedaż 😀");
    ActorRef peer;
    peer.id = QStringLiteral("38db0916-5806-5c05-91a0-76b02639da05");
    peer.displayName = QStringLiteral("Anna \"Ania\" Nowak");
    peer.numberLabel = QStringLiteral("202");
    peer.kind = ActorKind::sharedNumber;
    peer.state = ActorState::departed;
    c.peer = peer;
    c.members = 12;
    c.unread = 3;
    c.notifyLevel = NotifyLevel::mentions;
    c.lastMessage = LastMessage{QStringLiteral("Piotr"),
                                QStringLiteral("zdjęcie.jpg"),
                                at(1765720522000000),
                                false,
                                true,
                                PreviewFiles{2, QStringLiteral("zdjęcie.jpg"), QStringLiteral("image/jpeg")}};
    // One more than 2 to the power of 53, the first whole number a double cannot hold: passed
    // through one it would come out ending in 992.
    c.lastSeq = 9007199254740993LL;
    c.lastReadSeq = -4;
    c.readAt = at(1765720522000005);
    c.peerReadSeq = 0;
    c.role = MemberRole::owner;
    c.spaceId = QStringLiteral("space");
    c.version = 7;
    return c;
}

} // namespace

// Two data-driven tests complement each other. The first writes each conversation directly and
// through Qt's JSON classes and requires equal bytes, so Qt's writer serves as the reference. The
// second holds the time format to fixed strings, since a mistake shared by both writers would go
// unnoticed in the first.
class ConversationTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameAsTheRecordsObject_data()
    {
        QTest::addColumn<Conversation>("conversation");
        QTest::newRow("only what is required") << plain();
        QTest::newRow("every member") << full();
        Conversation deleted = full();
        deleted.lastMessage = LastMessage{QStringLiteral("Piotr"), QString(), at(1), true, false, std::nullopt};
        deleted.notifyLevel = NotifyLevel::none;
        QTest::newRow("a deleted last message, muted") << deleted;
        Conversation escaped = plain();
        // Covers the characters with a short escape, control characters that need the numeric
        // form, and ones that JSON lets stand as they are, such as 0x7F and the slash.
        escaped.title = QStringLiteral("tab\there \\ \"quoted\"\nline\r\b\f") + QChar(0x01) + QChar(0x1F) + QChar(0x7F)
            + QStringLiteral("/<>&");
        QTest::newRow("escapes") << escaped;
        Conversation surrogates = plain();
        // A high half before a plain letter, a low half on its own, a proper pair, and a high half
        // at the very end, where a writer looking for its partner must not read past the text.
        surrogates.title = QString(QChar(0xD83D)) + u'x' + QChar(0xDE00) + QStringLiteral("😀") + QChar(0xD800);
        QTest::newRow("surrogates without partners") << surrogates;
        Conversation empty = plain();
        // A null QString beside an empty one that is not null: they compare equal in Qt, yet
        // isNull() tells them apart.
        empty.title = QString();
        empty.spaceId = QStringLiteral("");
        QTest::newRow("empty texts") << empty;
        Conversation negative = plain();
        // The smallest value has no positive counterpart in 64 bits, so digits cannot be had by
        // simply negating it first.
        negative.members = std::numeric_limits<qint64>::min();
        negative.unread = std::numeric_limits<qint64>::max();
        QTest::newRow("extreme numbers") << negative;
        Conversation farOff = full();
        farOff.updatedAt = at(253402300800000000);
        farOff.readAt = at(-1);
        QTest::newRow("moments past the year 9999 and before 1970") << farOff;
    }
    void sameAsTheRecordsObject()
    {
        QFETCH(Conversation, conversation);
        // The text is filled beforehand to show that the writer replaces what the buffer held
        // instead of adding to it.
        std::string text = "left from an earlier row";
        writeConversationJson(conversation, text);
        // QJsonObject keeps its keys sorted, so the direct writer has to put out the members in
        // that order for the bytes to agree.
        const QByteArray expected = QJsonDocument(conversation.toJson()).toJson(QJsonDocument::Compact);
        QCOMPARE(QByteArray::fromStdString(text), expected);
    }

    // The moments in the rows, as the records write them.
    void moments_data()
    {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("text");
        // Whole milliseconds give three digits after the point; anything finer gives six, padded
        // with zeros, so 5 microseconds become .000005.
        QTest::newRow("milliseconds only") << qint64(1765720522000000) << QStringLiteral("2025-12-14T13:55:22.000Z");
        QTest::newRow("microseconds") << qint64(1765720522971416) << QStringLiteral("2025-12-14T13:55:22.971416Z");
        QTest::newRow("a few microseconds")
            << qint64(1765720522000005) << QStringLiteral("2025-12-14T13:55:22.000005Z");
        QTest::newRow("the epoch") << qint64(0) << QStringLiteral("1970-01-01T00:00:00.000Z");
        // One microsecond before the epoch belongs to the previous second with a fraction of
        // 999999, so the division has to round down and not towards zero.
        QTest::newRow("just before it") << qint64(-1) << QStringLiteral("1969-12-31T23:59:59.999999Z");
        QTest::newRow("year 10000") << qint64(253402300800000000) << QStringLiteral("10000-01-01T00:00:00.000Z");
    }
    void moments()
    {
        QFETCH(qint64, microseconds);
        QFETCH(QString, text);
        QCOMPARE(formatTimestamp(Timestamp(std::chrono::microseconds(microseconds))), text);
    }
};

QTEST_GUILESS_MAIN(ConversationTextTest)
#include "test_conversation_text.moc"
