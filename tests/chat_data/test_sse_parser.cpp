// The event-stream parser: lines, fields and events, the three line ends, and text split anywhere.

#include "features/chat/data/sse_parser.h"

#include <QTest>

using namespace vq;

namespace {

// "ping", or "<event>|<data>" with "-" for no event name.
QStringList describe(const QList<SseFrame> &frames)
{
    // A frame that is neither a ping nor data comes out as "opened", so one that was not expected
    // shows up in the comparison.
    QStringList out;
    for (const SseFrame &frame : frames) {
        if (std::holds_alternative<SsePing>(frame))
            out << QStringLiteral("ping");
        else if (const auto *data = std::get_if<SseData>(&frame))
            out << QString::fromUtf8(data->event.value_or(QByteArrayLiteral("-")) + '|' + data->data);
        else
            out << QStringLiteral("opened");
    }
    return out;
}

// One parser takes all the chunks, so a line or an event begun in one can end in the next. Each
// call starts with a new parser and nothing left from the last.
QStringList feed(const QStringList &chunks)
{
    SseParser parser;
    QList<SseFrame> frames;
    for (const QString &chunk : chunks)
        frames += parser.add(chunk.toUtf8());
    return describe(frames);
}

} // namespace

// Covers two classes that work in sequence: Utf8ChunkDecoder turns bytes into whole characters,
// and SseParser turns that text into frames. Most tests feed the same input cut in different
// places and expect the same result.
class SseParserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void frames_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("two data lines") << QStringList{"data: a\ndata: b\n\n"} << QStringList{"-|a\nb"};
        // Events of two, one and two lines follow each other, so data left over from one would
        // show in the next.
        QTest::newRow("one line after two") << QStringList{"data: a\ndata: b\n\ndata: c\n\ndata: d\ndata: e\n\n"}
                                            << QStringList{"-|a\nb", "-|c", "-|d\ne"};
        QTest::newRow("named event") << QStringList{"event: typing\ndata: {}\n\n"} << QStringList{"typing|{}"};
        // A line that starts with a colon gives a ping at once, ahead of the event it stands in,
        // and the event goes on collecting its data.
        QTest::newRow("comment inside an event")
            << QStringList{"data: a\n:\ndata: b\n\n"} << QStringList{"ping", "-|a\nb"};
        QTest::newRow("no space after colon") << QStringList{"data:x\n\n"} << QStringList{"-|x"};
        QTest::newRow("two spaces keep one") << QStringList{"data:  x\n\n"} << QStringList{"-| x"};
        // A line without a colon is a field with an empty value. Two empty values joined by a line
        // end make "\n".
        QTest::newRow("bare field name") << QStringList{"data\ndata\n\n"} << QStringList{"-|\n"};
        // An empty line gives no frame if no data came before it, even when an event name did.
        QTest::newRow("empty line without data") << QStringList{"\n\nevent: x\n\n"} << QStringList{};
        QTest::newRow("id and retry ignored") << QStringList{"id: 7\nretry: 10\ndata: d\n\n"} << QStringList{"-|d"};
        QTest::newRow("event name does not outlive its event")
            << QStringList{"event: typing\n\ndata: d\n\n"} << QStringList{"-|d"};
        // The last "data: 3" has no empty line after it, so it is not given.
        QTest::newRow("LF") << QStringList{"event: e\ndata: 1\n\ndata: 2\n\ndata: 3"} << QStringList{"e|1", "-|2"};
        QTest::newRow("CR LF") << QStringList{"event: e\r\ndata: 1\r\n\r\ndata: 2\r\n\r\ndata: 3"}
                               << QStringList{"e|1", "-|2"};
        // A CR at the very end waits for what follows, so each stream goes on with an unfinished event.
        QTest::newRow("CR") << QStringList{"event: e\rdata: 1\r\rdata: 2\r\rdata: 3"} << QStringList{"e|1", "-|2"};
        // The three empty lines are made by CR CR, by CR LF and LF, and by LF and CR LF, so each
        // pairing of line ends has to be told apart.
        QTest::newRow("line ends mixed within a chunk")
            << QStringList{"data: 1\ndata: 2\r\rdata: 3\r\n\ndata: 4\n\r\n"} << QStringList{"-|1\n2", "-|3", "-|4"};
        // If the LF that opens the second chunk counted as a line end of its own, it would make an
        // empty line and cut the event in two.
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
        // Going by QChar is enough here because the rows are plain ASCII; a character outside the
        // basic plane would fall apart into two halves.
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
        // A letter such as ż takes two bytes and the emoji four. The decoder holds them back until
        // the last one is there, so the parser does not see a part of a character.
        for (char byte : bytes)
            frames += parser.add(decoder.decode(QByteArrayView(&byte, 1)));
        QCOMPARE(describe(frames), QStringList{QStringLiteral("-|zażółć 😀")});
    }

    void malformedBytesBecomeReplacement()
    {
        Utf8ChunkDecoder decoder;
        // The literal is written in two parts because "\xffb" would be read as a single hex
        // number.
        QCOMPARE(decoder.decode(QByteArray("a\xff"
                                           "b")),
                 QStringLiteral("a\uFFFDb").toUtf8());
        // A cut sequence counts the same whether or not the chunks cut it too.
        const QByteArray broken("za\xf0\x9f"
                                "0\x80\xed\xa0\x80!");
        QByteArray split;
        Utf8ChunkDecoder byByte;
        for (char byte : broken)
            split += byByte.decode(QByteArrayView(&byte, 1));
        QCOMPARE(split, Utf8ChunkDecoder().decode(broken));
        // The cut sequence f0 9f counts as one replacement, the stray 80 as one, and ed a0 80,
        // which would be a surrogate, as three.
        QCOMPARE(split, QStringLiteral("za\uFFFD0\uFFFD\uFFFD\uFFFD\uFFFD!").toUtf8());
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("data: a\r\n") << QStringLiteral("data: a\r\n");
        QTest::newRow("two, three and four bytes")
            << QStringLiteral("zażółć — 😀").toUtf8() << QStringLiteral("zażółć — 😀");
        QTest::newRow("stray continuation") << QByteArray("a\x80\xbf"
                                                          "b")
                                            << QStringLiteral("a\uFFFD\uFFFDb");
        QTest::newRow("bytes never used")
            << QByteArray("\xc0\xc1\xf5\xff") << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
        // After e0 a valid second byte starts at a0, so 80 does not continue it and each of the
        // three bytes is replaced by itself.
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        // After f4 the second byte may go up to 8f; 90 would lie beyond the last code point, so
        // all four bytes are replaced one by one.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                         << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
        // The bytes f0 9f are a good start cut short and give one replacement. The e2 80 at the
        // end could still be completed, so it gives nothing yet.
        QTest::newRow("cut by a line end") << QByteArray("\xf0\x9f\n\xe2\x80") << QStringLiteral("\uFFFD\n");
        // The lead byte c5 ends the unfinished e2 80 with one replacement and then starts ż
        // itself.
        QTest::newRow("cut by a new lead") << QByteArray("\xe2\x80\xc5\xbc") << QStringLiteral("\uFFFDż");
    }
    // Any split of the bytes gives the same text; an unfinished character at the end waits.
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Runs from 0 to the full size, so an empty first part and an empty second part are tried
        // too.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            Utf8ChunkDecoder decoder;
            QByteArray out = decoder.decode(bytes.first(cut));
            out += decoder.decode(bytes.sliced(cut));
            QCOMPARE(out, text.toUtf8());
        }
        QByteArray byByte;
        Utf8ChunkDecoder decoder;
        for (char byte : std::as_const(bytes))
            byByte += decoder.decode(QByteArrayView(&byte, 1));
        QCOMPARE(byByte, text.toUtf8());
    }

    void manyLinesInOneChunk()
    {
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("data: %1\n\n").arg(i);
        SseParser parser;
        const auto frames = parser.add(text.toUtf8());
        QCOMPARE(frames.size(), 20000);
        QCOMPARE(std::get<SseData>(frames.last()).data, QByteArrayLiteral("19999"));
    }

    // A line may be as long as the limit and not longer, however it arrives: in 16 KiB chunks, or in
    // one piece with its end. The frames before an overlong line are given; nothing after it is.
    void longLines_data()
    {
        QTest::addColumn<qsizetype>("valueBytes");
        QTest::addColumn<qsizetype>("chunk");
        QTest::addColumn<bool>("overlong");
        // "data: " and the value make the line.
        const qsizetype atLimit = SseParser::maxLineBytes - 6;
        QTest::newRow("at the limit, 16 KiB chunks") << atLimit << qsizetype(16384) << false;
        QTest::newRow("one byte over, 16 KiB chunks") << atLimit + 1 << qsizetype(16384) << true;
        // A chunk size of 0 stands for the whole text in one piece.
        QTest::newRow("at the limit, one chunk") << atLimit << qsizetype(0) << false;
        QTest::newRow("one byte over, one chunk") << atLimit + 1 << qsizetype(0) << true;
    }
    void longLines()
    {
        QFETCH(qsizetype, valueBytes);
        QFETCH(qsizetype, chunk);
        QFETCH(bool, overlong);
        const QByteArray text = "data: before\n\ndata: " + QByteArray(valueBytes, 'x') + "\n\ndata: after\n\n";
        SseParser parser;
        QList<SseFrame> frames;
        const qsizetype step = chunk > 0 ? chunk : text.size();
        // The last piece is shorter when the step does not divide the text evenly, since sliced()
        // must not reach past the end.
        for (qsizetype at = 0; at < text.size(); at += step)
            frames += parser.add(QByteArrayView(text).sliced(at, std::min(step, text.size() - at)));
        QCOMPARE(parser.overlong(), overlong);
        // The event "before" is complete ahead of the long line and is given in both cases. If the
        // line is too long, the long event and "after" are both missing.
        QCOMPARE(frames.size(), overlong ? 1 : 3);
        QCOMPARE(std::get<SseData>(frames.first()).data, QByteArrayLiteral("before"));
        if (!overlong)
            QCOMPARE(std::get<SseData>(frames.at(1)).data.size(), valueBytes);
        // Once overlong, the stream stays so.
        if (overlong)
            QVERIFY(parser.add("data: more\n\n").isEmpty());
    }

    // A line that never ends is refused at the limit, having kept no more than the limit and a chunk.
    void endlessLineStopsAtTheLimit()
    {
        SseParser parser;
        const QByteArray chunk(16384, 'x');
        QVERIFY(parser.add("data: ").isEmpty());
        qsizetype fed = 0;
        // The second condition ends the loop at four times the limit, so a parser that refuses
        // nothing fails the test instead of running forever.
        while (!parser.overlong() && fed < 4 * SseParser::maxLineBytes) {
            QVERIFY(parser.add(chunk).isEmpty());
            fed += chunk.size();
        }
        QVERIFY(parser.overlong());
        // The limit can be passed by one chunk at most, because the loop looks at overlong() after
        // every chunk.
        QVERIFY(fed <= SseParser::maxLineBytes + chunk.size());
    }

    // Data lines each within the limit add up: an event past its own limit fails the stream.
    void eventsAddUp()
    {
        SseParser parser;
        // A little over half the line limit, so no single line is refused for its own length.
        const QByteArray line = "data: " + QByteArray(SseParser::maxLineBytes / 2, 'y') + "\n";
        QList<SseFrame> frames = parser.add("data: a\n\n");
        // No empty line is sent, so all these lines belong to one event. The loop stops at the
        // refusal or once the lines sent add up to more than the event limit.
        for (qsizetype bytes = 0; bytes <= SseParser::maxEventBytes && !parser.overlong(); bytes += line.size())
            frames += parser.add(line);
        QVERIFY(parser.overlong());
        // The event finished before the long one stays, and nothing of the refused event is given.
        QCOMPARE(describe(frames), QStringList{QStringLiteral("-|a")});
    }
};

QTEST_GUILESS_MAIN(SseParserTest)
#include "test_sse_parser.moc"
