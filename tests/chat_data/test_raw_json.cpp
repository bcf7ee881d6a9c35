// The raw member of an object's text: the exact text of the named top-level member, past strings whose
// quotes and backslashes are escaped, nested values and keys that only appear inside values.

#include "features/chat/data/raw_json.h"

#include <QTest>

using namespace vq;

// Every data row pairs an object's text with the exact bytes expected for its member "message",
// and member() runs once per row. The comparison is byte for byte, so a result that was parsed and
// written out again would not pass.
class TestRawJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void member_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("object") << QByteArray("{\"a\":\"x\",\"message\":{\"id\":\"1\"},\"b\":2}")
                                << QByteArray("{\"id\":\"1\"}");
        // The space inside the brackets has to survive while the ones around the value have to go:
        // a span from the first to the last byte of the value.
        QTest::newRow("spaces around") << QByteArray(" { \"message\" : [1, 2] , \"b\":2 } ") << QByteArray("[1, 2]");
        QTest::newRow("escaped quotes before and inside")
            << QByteArray("{\"a\":\"say \\\"hi\\\"\",\"message\":{\"t\":\"a\\\"b\"}}")
            << QByteArray("{\"t\":\"a\\\"b\"}");
        // The two backslashes are a pair, so the quote after them closes the string. Looking at
        // just the one character before the quote would take it for an escaped one.
        QTest::newRow("escaped backslash ends a string")
            << QByteArray("{\"a\":\"c:\\\\\",\"message\":1}") << QByteArray("1");
        // Three backslashes stand before the first quote: a pair, then one that escapes the quote.
        // The string ends at the second quote.
        QTest::newRow("escaped backslash then quote")
            << QByteArray("{\"a\":\"\\\\\\\"\",\"message\":true}") << QByteArray("true");
        QTest::newRow("key inside a value")
            << QByteArray("{\"a\":\"\\\"message\\\":2\",\"message\":3}") << QByteArray("3");
        QTest::newRow("brackets inside strings")
            << QByteArray("{\"message\":{\"t\":\"}{][\"},\"b\":1}") << QByteArray("{\"t\":\"}{][\"}");
        // The key at depth two comes first in the text and must be passed over. A string value
        // keeps its quotes in the result.
        QTest::newRow("nested key of the same name")
            << QByteArray("{\"a\":{\"message\":1},\"message\":\"m\"}") << QByteArray("\"m\"");
        // Strings longer than a sixteen-byte block, with an escape on each side of a block's end.
        for (const int at : {14, 15, 16, 17, 30, 31, 32, 33}) {
            const QByteArray before(at, 'x');
            // The two runs add up to 40 bytes, so the strings keep their length and `at` moves
            // just the escape: with 15 it takes bytes 15 and 16 of the string, across the end of a
            // block.
            const QByteArray after(40 - at, 'y');
            const QByteArray member =
                "{\"t\":\"" + before + "\\\"" + after + "\\\\\",\"u\":\"" + after + before + "\"}";
            QTest::addRow("long strings, an escape after %d bytes", at)
                << QByteArray("{\"a\":\"" + before + "\\\\" + after + "\\\"\",\"message\":" + member + ",\"z\":1}")
                << member;
        }
        QTest::newRow("absent") << QByteArray("{\"a\":1}") << QByteArray();
        // Here "message" is an element of an array, not a key, so there is no member to find.
        QTest::newRow("not an object") << QByteArray("[\"message\",1]") << QByteArray();
    }
    void member()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        QCOMPARE(rawMember(json, "message").toByteArray(), expected);
    }

    // Text cut short anywhere gives a span of itself or nothing, never a read past its end.
    void cutShortStaysInside_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("short strings") << QByteArray(
            "{\"a\":\"x\\\\\\\"y\",\"message\":{\"t\":\"a\\\"b\\\\\"},\"z\":[1,{\"q\":\"}\"}]}");
        QTest::newRow("strings of several blocks")
            << QByteArray("{\"a\":\"0123456789abcdef0123456789\\\\\\\"y\",\"message\":{\"t\":"
                          "\"0123456789abcde\\\"0123456789abcdef\\\\\"},"
                          "\"z\":[1,{\"q\":\"0123456789abcdef}\"}]}");
    }
    void cutShortStaysInside()
    {
        QFETCH(QByteArray, json);
        for (qsizetype n = 0; n <= json.size(); ++n) {
            // The prefix has a name because the returned view points into it and is checked below.
            const QByteArray cut = json.left(n);
            const QByteArrayView member = rawMember(cut, "message");
            // An empty result is accepted for any cut, since the member may not be complete yet.
            if (member.isEmpty())
                continue;
            QVERIFY(member.data() >= cut.constData());
            QVERIFY(member.data() + member.size() <= cut.constData() + cut.size());
        }
    }
};

QTEST_GUILESS_MAIN(TestRawJson)
#include "test_raw_json.moc"
