// The actions of a message as a table: the 24-hour edit window read against the given moment, what a
// pending, a deleted, another person's and a read-only message offer, and the labels of the popover;
// and where the phone's popover stands, as a table of screen edges, insets and the keyboard.

#include "features/chat/conversation/message_actions.h"
#include "features/chat/conversation/message_popover.h"
#include "l10n/app_localizations.h"

#include <QTest>

using namespace vq;

namespace {

const QDateTime now(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC);

Message ownText(qint64 ageSeconds)
{
    Message m;
    m.id = QStringLiteral("m1");
    m.conversationId = QStringLiteral("c1");
    m.author.id = QStringLiteral("me");
    m.author.displayName = QStringLiteral("Me");
    m.text = QStringLiteral("Hej <@all>");
    m.createdAt = std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(now.addSecs(-ageSeconds).toMSecsSinceEpoch())));
    return m;
}

Bubble bubbleOf(const Message &m)
{
    Bubble b;
    b.key = m.id;
    b.mine = m.author.id == QStringLiteral("me");
    b.time = m.createdAt;
    b.author = m.author;
    b.text = m.text;
    b.deleted = m.deletedAt.has_value();
    b.seq = m.seq;
    b.message = m;
    return b;
}

Bubble pendingBubble(bool failed)
{
    Bubble b;
    b.key = QStringLiteral("p1");
    b.mine = true;
    b.text = QStringLiteral("W drodze");
    OutboxEntry e;
    e.clientMessageId = QStringLiteral("p1");
    e.failed = failed;
    b.outbox = e;
    return b;
}

} // namespace

Q_DECLARE_METATYPE(vq::Bubble)

class MessageActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offered_data()
    {
        QTest::addColumn<Bubble>("bubble");
        QTest::addColumn<bool>("canWrite");
        QTest::addColumn<bool>("popover");
        QTest::addColumn<QStringList>("labels");
        const QStringList all{"Edit", "Forward", "Reply in thread", "Copy", "Delete"};
        QTest::newRow("23 h 59 min old") << bubbleOf(ownText(86400 - 60)) << true << false << all;
        QTest::newRow("24 h old") << bubbleOf(ownText(86400)) << true << false << all.mid(1);
        Message voice = ownText(60);
        voice.voice = VoiceNote{};
        voice.attachments << NodeRef{};
        QTest::newRow("voice") << bubbleOf(voice) << true << false << all.mid(1);
        Message forwarded = ownText(60);
        forwarded.forwardedFrom = ForwardedFrom{};
        QTest::newRow("forwarded") << bubbleOf(forwarded) << true << false << all.mid(1);
        Message noText = ownText(60);
        noText.text.reset();
        QTest::newRow("no text") << bubbleOf(noText) << true << false
                                 << QStringList{"Forward", "Reply in thread", "Delete"};
        QTest::newRow("peer departed") << bubbleOf(ownText(60)) << false << false << all.mid(1);
        Message deleted = ownText(60);
        deleted.deletedAt = deleted.createdAt;
        QTest::newRow("deleted") << bubbleOf(deleted) << true << false << QStringList{};
        Message theirs = ownText(60);
        theirs.author.id = QStringLiteral("anna");
        QTest::newRow("another person's")
            << bubbleOf(theirs) << true << false << QStringList{"Forward", "Reply in thread", "Copy"};
        QTest::newRow("popover") << bubbleOf(ownText(60)) << true << true
                                 << QStringList{"Edit", "Forward", "Reply in thread", "Copy text", "Delete message"};
        QTest::newRow("pending") << pendingBubble(false) << true << false << QStringList{"Copy", "Delete message"};
        QTest::newRow("pending, failed") << pendingBubble(true) << true << false
                                         << QStringList{"Copy", "Retry", "Delete message"};
    }
    void offered()
    {
        QFETCH(Bubble, bubble);
        QFETCH(bool, canWrite);
        QFETCH(bool, popover);
        QFETCH(QStringList, labels);
        MessageActionsContext context;
        context.myActorId = QStringLiteral("me");
        context.canWrite = canWrite;
        context.popover = popover;
        context.withThread = true;
        context.now = now;
        const QList<MessageAction> actions = messageActions(lookupAppLocalizations(u"en"), bubble, context);
        QStringList got;
        for (const MessageAction &a : actions)
            got << a.label;
        QCOMPARE(got, labels);
        // Destructive rows come last; a pending message is discarded, an own one deleted.
        for (const MessageAction &a : actions) {
            QCOMPARE(a.destructive, a.value == BubbleAction::remove || a.value == BubbleAction::discard);
            if (a.value == BubbleAction::edit)
                QCOMPARE(a.detail, "You can edit for 24 hours after sending");
        }
        if (bubble.pending())
            QCOMPARE(actions.last().value, BubbleAction::discard);
        QCOMPARE(reactionsAllowed(bubble, canWrite), canWrite && !bubble.pending() && !bubble.deleted);
    }

    // The column: 252 wide (the reaction card), the bubble's height plus the cards'.
    void placement_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<bool>("alignToEnd");
        QTest::addColumn<bool>("header");
        QTest::addColumn<qreal>("topInset");
        QTest::addColumn<qreal>("bottomInset");
        QTest::addColumn<QSizeF>("column");
        QTest::addColumn<QRectF>("placed");
        const QSizeF column(252, 300);
        // Nothing moves: the bubble copy covers the bubble, the reaction card right above it.
        QTest::newRow("in the middle") << QRectF(40, 300, 200, 60) << false << true << 24.0 << 0.0 << column
                                       << QRectF(40, 236, 252, 300);
        QTest::newRow("no header, no lift")
            << QRectF(40, 300, 200, 60) << false << false << 24.0 << 0.0 << column << QRectF(40, 300, 252, 300);
        // Near the top the column is held at the inset plus 8.
        QTest::newRow("top clamp") << QRectF(40, 50, 200, 60) << false << true << 24.0 << 0.0 << column
                                   << QRectF(40, 32, 252, 300);
        // Another person's bubble near the right edge: placed from its left edge, then pushed left to end
        // 16 before the edge.
        QTest::newRow("right clamp") << QRectF(300, 300, 100, 60) << false << true << 24.0 << 0.0 << column
                                     << QRectF(412 - 16 - 252, 236, 252, 300);
        // An own bubble ends at its end edge.
        QTest::newRow("align to end") << QRectF(160, 300, 220, 60) << true << true << 24.0 << 0.0 << column
                                      << QRectF(380 - 252, 236, 252, 300);
        QTest::newRow("left clamp") << QRectF(4, 300, 100, 60) << false << false << 24.0 << 0.0 << column
                                    << QRectF(16, 300, 252, 300);
        // With the keyboard open the column ends 8 above it.
        QTest::newRow("above the keyboard") << QRectF(40, 700, 200, 60) << false << true << 24.0 << 320.0 << column
                                            << QRectF(40, 892 - 320 - 8 - 300, 252, 300);
        // A column taller than the room shrinks to it and stands at the top.
        QTest::newRow("too tall") << QRectF(40, 300, 200, 60) << false << true << 24.0 << 300.0 << QSizeF(252, 900)
                                  << QRectF(40, 32, 252, 892 - 324 - 16);
        QTest::newRow("too wide") << QRectF(40, 300, 200, 60) << false << false << 0.0 << 0.0 << QSizeF(600, 100)
                                  << QRectF(16, 300, 380, 100);
    }
    void placement()
    {
        QFETCH(QRectF, anchor);
        QFETCH(bool, alignToEnd);
        QFETCH(bool, header);
        QFETCH(qreal, topInset);
        QFETCH(qreal, bottomInset);
        QFETCH(QSizeF, column);
        QFETCH(QRectF, placed);
        QCOMPARE(popoverPlacement({QSizeF(412, 892), anchor, alignToEnd, header, topInset, bottomInset, column}),
                 placed);
    }
};

QTEST_GUILESS_MAIN(MessageActionsTest)
#include "test_message_actions.moc"
