// The event-stream parser: lines, fields and events, the three line ends, and text split anywhere.

#include "features/chat/data/sse_parser.h"

#include <QTest>

using namespace vq;

namespace {

// "ping", or "<event>|<data>" with "-" for no event name.
QStringList describe(const QList<SseFrame> &frames)
{
    QStringList out;
    for (const SseFrame &frame : frames) {
        if (std::holds_alternative<SsePing>(frame))
            out << QStringLiteral("ping");
        else if (const auto *data = std::get_if<SseData>(&frame))
            out << data->event.value_or(QStringLiteral("-")) + u'|' + data->data;
        else
            out << QStringLiteral("opened");
    }
    return out;
}

QStringList feed(const QStringList &chunks)
{
    SseParser parser;
    QList<SseFrame> frames;
    for (const QString &chunk : chunks)
        frames += parser.add(chunk);
    return describe(frames);
}

} // namespace

class SseParserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void frames_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("two data lines") << QStringList{"data: a\ndata: b\n\n"} << QStringList{"-|a\nb"};
        QTest::newRow("one line after two") << QStringList{"data: a\ndata: b\n\ndata: c\n\ndata: d\ndata: e\n\n"}
                                            << QStringList{"-|a\nb", "-|c", "-|d\ne"};
        QTest::newRow("named event") << QStringList{"event: typing\ndata: {}\n\n"} << QStringList{"typing|{}"};
        QTest::newRow("comment inside an event")
            << QStringList{"data: a\n:\ndata: b\n\n"} << QStringList{"ping", "-|a\nb"};
        QTest::newRow("no space after colon") << QStringList{"data:x\n\n"} << QStringList{"-|x"};
        QTest::newRow("two spaces keep one") << QStringList{"data:  x\n\n"} << QStringList{"-| x"};
        QTest::newRow("bare field name") << QStringList{"data\ndata\n\n"} << QStringList{"-|\n"};
        QTest::newRow("empty line without data") << QStringList{"\n\nevent: x\n\n"} << QStringList{};
        QTest::newRow("id and retry ignored") << QStringList{"id: 7\nretry: 10\ndata: d\n\n"} << QStringList{"-|d"};
        QTest::newRow("event name does not outlive its event")
            << QStringList{"event: typing\n\ndata: d\n\n"} << QStringList{"-|d"};
        QTest::newRow("LF") << QStringList{"event: e\ndata: 1\n\ndata: 2\n\ndata: 3"} << QStringList{"e|1", "-|2"};
        QTest::newRow("CR LF") << QStringList{"event: e\r\ndata: 1\r\n\r\ndata: 2\r\n\r\ndata: 3"}
                               << QStringList{"e|1", "-|2"};
        // A CR at the very end waits for what follows, so each stream goes on with an unfinished event.
        QTest::newRow("CR") << QStringList{"event: e\rdata: 1\r\rdata: 2\r\rdata: 3"} << QStringList{"e|1", "-|2"};
        QTest::newRow("CR then LF in the next chunk is one line end")
            << QStringList{"data: 1\r", "\ndata: 2\r", "\n\r", "\n"} << QStringList{"-|1\n2"};
        QTest::newRow("unfinished event waits") << QStringList{"data: 1\n", "data: 2"} << QStringList{};
    }
    void frames()
    {
        QFETCH(QStringList, chunks);
        QFETCH(QStringList, frames);
        QCOMPARE(feed(chunks), frames);
        // Every split of the same text gives the same frames: one character at a time, and whole.
        const QString whole = chunks.join(QString());
        QStringList single;
        for (QChar c : whole)
            single << QString(c);
        QCOMPARE(feed(single), frames);
        QCOMPARE(feed({whole}), frames);
    }

    void splitCharacterArrivesWhole()
    {
        const QByteArray bytes = QStringLiteral("data: zażółć 😀\n\n").toUtf8();
        Utf8ChunkDecoder decoder;
        SseParser parser;
        QList<SseFrame> frames;
        for (char byte : bytes)
            frames += parser.add(decoder.decode(QByteArrayView(&byte, 1)));
        QCOMPARE(describe(frames), QStringList{QStringLiteral("-|zażółć 😀")});
    }

    void malformedBytesBecomeReplacement()
    {
        Utf8ChunkDecoder decoder;
        QCOMPARE(decoder.decode(QByteArray("a\xff"
                                           "b")),
                 QStringLiteral("a\uFFFDb"));
        // A cut sequence counts the same whether or not the chunks cut it too.
        const QByteArray broken("za\xf0\x9f"
                                "0\x80\xed\xa0\x80!");
        QString split;
        Utf8ChunkDecoder byByte;
        for (char byte : broken)
            split += byByte.decode(QByteArrayView(&byte, 1));
        QCOMPARE(split, Utf8ChunkDecoder().decode(broken));
        QCOMPARE(split, QStringLiteral("za\uFFFD0\uFFFD\uFFFD\uFFFD\uFFFD!"));
    }

    void manyLinesInOneChunk()
    {
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("data: %1\n\n").arg(i);
        SseParser parser;
        const auto frames = parser.add(text);
        QCOMPARE(frames.size(), 20000);
        QCOMPARE(std::get<SseData>(frames.last()).data, QStringLiteral("19999"));
    }
};

QTEST_GUILESS_MAIN(SseParserTest)
#include "test_sse_parser.moc"
