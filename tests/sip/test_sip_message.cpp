// The SIP message parser and writer, URIs and name-addr values, and the SIP URI of a phone number.

#include "features/phone/sip/message.h"
#include "features/phone/sip/session.h"
#include "features/phone/sip/user_agent.h"

#include <QTest>

using namespace vq::sip;

namespace {

// Works on its own copy, so the messages below can be written with bare newlines. Each \n gains a
// \r, even one that already follows a \r, so text passed in must not hold CRLF yet.
QByteArray crlf(QByteArray text)
{
    text.replace("\n", "\r\n");
    return text;
}

// Mixes full and compact header names, comma lists, a quoted comma and a folded line. The length
// of 5 counts the body after conversion: "v=0" plus CR and LF. A change to the body needs a change
// to that number.
const QByteArray invite = crlf(
    "INVITE sip:bob@pbx.example SIP/2.0\n"
    "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1, SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK2;rport\n"
    "v: SIP/2.0/TCP 10.0.0.2;branch=z9hG4bK3\n"
    "Max-Forwards: 69\n"
    "f: \"Alice, \\\"A\\\"\" <sip:alice@pbx.example>;tag=abc\n"
    "t: <sip:bob@pbx.example>\n"
    "i: call-1@host\n"
    "CSeq: 1 INVITE\n"
    "Record-Route: <sip:127.0.0.1:8443;transport=ws;lr>, <sip:127.0.0.1;lr;r2=on>\n"
    "m: <sip:alice@x.invalid;transport=ws>\n"
    "Subject: long\n"
    " folded value\n"
    "c: application/sdp\n"
    "l: 5\n"
    "\n"
    "v=0\n");

} // namespace

// Each private slot is run by Qt Test as a test of its own. A slot named like another with _data
// added supplies the rows for it, and the test then runs once for each row.
class TestSipMessage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesRequestWithCompactAndListHeaders()
    {
        QString error;
        const auto m = Message::parse(invite, &error);
        // The parser's own message is printed on failure, which tells which part of the long
        // request was refused.
        QVERIFY2(m, qPrintable(error));
        QVERIFY(m->isRequest());
        QCOMPARE(m->method(), QStringLiteral("INVITE"));
        // Two lines give three values: the first Via line is a comma list of two, and the compact
        // "v" line adds the third. Order is kept, so topVia() is the first entry of the first
        // line.
        QCOMPARE(m->values(u"Via").size(), 3);
        QCOMPARE(m->topVia()->branch(), QStringLiteral("z9hG4bK1"));
        QCOMPARE(m->topVia()->transport, QStringLiteral("WSS"));
        // The comma inside the quotes must not split the value, and the escaped quotes come out
        // bare: \"A\" in the header reads as "A" in the name.
        QCOMPARE(m->from()->displayName, QStringLiteral("Alice, \"A\""));
        QCOMPARE(m->from()->tag(), QStringLiteral("abc"));
        QCOMPARE(m->to()->uri.user, QStringLiteral("bob"));
        QCOMPARE(m->callId(), QStringLiteral("call-1@host"));
        QCOMPARE(m->cseq()->number, 1u);
        QCOMPARE(m->values(u"Record-Route").size(), 2);
        // Lookup ignores the case of the name. The list is split at the comma outside the angle
        // brackets, and each value keeps its brackets and parameters as sent.
        QCOMPARE(m->values(u"record-route").at(1), QStringLiteral("<sip:127.0.0.1;lr;r2=on>"));
        QCOMPARE(m->header(u"Contact"), QStringLiteral("<sip:alice@x.invalid;transport=ws>"));
        // A line starting with a space continues the one before it. The line break and the leading
        // space become one space.
        QCOMPARE(m->header(u"Subject"), QStringLiteral("long folded value"));
        QCOMPARE(m->header(u"Content-Type"), QStringLiteral("application/sdp"));
        QCOMPARE(m->body(), QByteArray("v=0\r\n"));
    }

    void acceptsEmptyLists()
    {
        // Accept, Accept-Encoding, Accept-Language, Allow and Supported may list nothing.
        const QByteArray wire = crlf("INVITE sip:bob@h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n"
                                     "From: <sip:a@h>;tag=1\nTo: <sip:b@h>\nCall-ID: x\nCSeq: 1 INVITE\nSupported:\n"
                                     "Allow: \nk:\nAccept:\nAccept-Encoding:\nAccept-Language:\nContent-Length: 0\n\n");
        QString error;
        const auto m = Message::parse(wire, &error);
        QVERIFY2(m, qPrintable(error));
        // The "Supported:" line and the compact "k:" line each leave one empty value under the
        // same name, so an empty list can still be told from a missing header.
        QCOMPARE(m->values(u"Supported"), QStringList({QString(), QString()}));
        // The space after the colon is trimmed, so this gives the same empty value as a line
        // without it.
        QCOMPARE(m->values(u"Allow"), QStringList{QString()});
        QVERIFY(m->has(u"Accept"));
        // Compares two written forms and not the input, because the writer uses its own spelling
        // of names. Writing, reading and writing again must change nothing, empty values included.
        const auto again = Message::parse(m->serialize());
        QVERIFY(again);
        QCOMPARE(again->serialize(), m->serialize());
    }

    // A request that fails to parse is read a second time by unreadableRequest(), which collects
    // just what a response has to copy from it, together with the status to answer with.
    void unreadableRequestKeepsWhatAnAnswerCopies()
    {
        const QByteArray wire = crlf("INVITE sip:bob@h SIP/2.0\nv: SIP/2.0/WSS a.invalid;branch=z9hG4bK1, SIP/2.0/UDP p;branch=z9hG4bK2\n"
                                     "Max-Forwards: lots\nf: <sip:a@h>;tag=1\nt: <sip:b@h>\ni: x@h\nSubject: hi\nCSeq: 4 INVITE\n\n");
        // "Max-Forwards: lots" is not a number and makes the full parse fail, while the headers
        // needed for an answer are all well formed.
        QVERIFY(!Message::parse(wire));
        const auto unreadable = unreadableRequest(wire);
        QVERIFY(unreadable);
        QCOMPARE(unreadable->status, 400);
        const Message &r = unreadable->request;
        QCOMPARE(r.method(), QStringLiteral("INVITE"));
        // Both Via values must survive in their order, since a response finds its way back through
        // them. The compact names are looked up here by their full ones.
        QCOMPARE(r.values(u"Via"), QStringList({"SIP/2.0/WSS a.invalid;branch=z9hG4bK1", "SIP/2.0/UDP p;branch=z9hG4bK2"}));
        QCOMPARE(r.header(u"From"), QStringLiteral("<sip:a@h>;tag=1"));
        QCOMPARE(r.header(u"To"), QStringLiteral("<sip:b@h>"));
        QCOMPARE(r.callId(), QStringLiteral("x@h"));
        QCOMPARE(r.header(u"CSeq"), QStringLiteral("4 INVITE"));
        // Two Via values plus From, To, Call-ID and CSeq make six. Max-Forwards and Subject are
        // left out because a response does not copy them.
        QCOMPARE(r.headers().size(), 6);
    }

    // The literal is split after \xe9 because a hex escape takes in every hex digit that follows:
    // the next letter, e, would otherwise become part of the escape.
    void unreadableRequestReadsALatin1Name()
    {
        // A display name in a legacy encoding: the answer carries the same name as UTF-8, and the
        // address and tag it is matched by exactly as sent.
        const QByteArray wire = crlf("MESSAGE sip:bob@h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n"
                                     "f: \"Ren\xe9"
                                     "e Fran\xe7ois\" <sip:a@h>;tag=9\nt: <sip:b@h>\ni: x@h\n"
                                     "CSeq: 2 MESSAGE\n\n");
        QString error;
        QVERIFY(!Message::parse(wire, &error));
        // Pins the reason for the refusal, so that the test cannot pass because of some other
        // mistake in the message.
        QCOMPARE(error, QStringLiteral("header is not UTF-8"));
        const auto unreadable = unreadableRequest(wire);
        QVERIFY(unreadable);
        QCOMPARE(unreadable->status, 400);
        const QString from = unreadable->request.header(u"From");
        // The bytes e9 and e7 are read as Latin-1 and become U+00E9 and U+00E7. The part after the
        // closing quote is plain ASCII and stays the same.
        QCOMPARE(from, QStringLiteral("\"Ren\u00e9e Fran\u00e7ois\" <sip:a@h>;tag=9"));
        // Builds an answer from the copied headers and reads it back, which shows that the
        // repaired name is written as proper UTF-8 and that the message parses.
        Message answer = Message::response(400, {});
        for (const Header &h : unreadable->request.headers())
            answer.add(h.name, h.value);
        const auto reread = Message::parse(answer.serialize());
        QVERIFY(reread);
        QCOMPARE(reread->from()->displayName, QStringLiteral("Ren\u00e9e Fran\u00e7ois"));
        QCOMPARE(reread->from()->tag(), QStringLiteral("9"));
    }

    void readsUtf8Text()
    {
        // UTF-8 names, and a replacement character that was sent as one, are read as they are.
        const QByteArray wire = crlf("OPTIONS sip:bob@h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n"
                                     "From: \"Ren\xc3\xa9"
                                     "e\" <sip:a@h>;tag=9\nTo: <sip:b@h>\nCall-ID: x@h\n"
                                     "Subject: \xef\xbf\xbd\nCSeq: 2 OPTIONS\n\n");
        QString error;
        const auto m = Message::parse(wire, &error);
        QVERIFY2(m, qPrintable(error));
        QCOMPARE(m->from()->displayName, QStringLiteral("Ren\u00e9e"));
        // The bytes ef bf bd are the valid encoding of U+FFFD. A decoder that took this character
        // in its output for a sign of bad input would refuse a correct message here.
        QCOMPARE(m->header(u"Subject"), QString(QChar::ReplacementCharacter));
    }

    void writerRoundTrips()
    {
        Message m = Message::request(QStringLiteral("MESSAGE"), QStringLiteral("sip:bob@pbx.example"));
        m.add(QStringLiteral("Via"), QStringLiteral("SIP/2.0/WSS a.invalid;branch=z9hG4bKx"));
        m.add(QStringLiteral("From"), QStringLiteral("<sip:a@pbx.example>;tag=1"));
        m.add(QStringLiteral("To"), QStringLiteral("<sip:b@pbx.example>;tag=2"));
        // Added under its compact name and expected on the wire as "Call-ID: c1", so names are
        // expanded by the time the message is written.
        m.add(QStringLiteral("i"), QStringLiteral("c1"));
        m.add(QStringLiteral("CSeq"), QStringLiteral("7 MESSAGE"));
        // The é takes two bytes in UTF-8, so five letters give a length of 6. Counting characters
        // instead of bytes would write 5 and cut the body short at the receiver.
        m.setBody("héllo", QStringLiteral("text/plain"));
        const QByteArray wire = m.serialize();
        QVERIFY(wire.contains("Call-ID: c1\r\n"));
        // Matching through the blank line to the first letter of the body also shows that
        // Content-Length is the last header written.
        QVERIFY(wire.contains("Content-Length: 6\r\n\r\nh"));
        const auto back = Message::parse(wire);
        QVERIFY(back);
        QCOMPARE(back->body(), QByteArray("héllo"));
        // The second writing must equal the first byte for byte, so header order and spelling do
        // not change on the way.
        QCOMPARE(back->serialize(), wire);

        // With an empty reason given, the writer fills in the usual phrase for the status, here
        // "Busy Here".
        Message r = Message::response(486, {});
        QVERIFY(r.serialize().startsWith("SIP/2.0 486 Busy Here\r\n"));

        // A line break in a value cannot start a header of its own.
        m.add(QStringLiteral("Subject"), QStringLiteral("hi\r\nInjected: yes"));
        Message bad = Message::response(480, QStringLiteral("Gone\r\nInjected: yes"));
        // Looks for the word at the start of a line. The text itself may remain inside the value
        // or the reason phrase, as long as no line break comes before it.
        QVERIFY(!m.serialize().contains("\nInjected"));
        QVERIFY(!bad.serialize().contains("\nInjected"));
    }

    void fullMessageWithoutContentLengthRoundTrips()
    {
        // 200 header values and no Content-Length: the writer adds that line, and the result must still parse.
        QByteArray wire = "OPTIONS sip:h SIP/2.0\r\nVia: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\r\nFrom: <sip:a@h>;tag=1\r\n"
                          "To: <sip:b@h>\r\nCall-ID: x\r\nCSeq: 1 OPTIONS\r\n";
        // Via, From, To, Call-ID and CSeq are five values, and 195 Subjects bring them to 200. The
        // Content-Length line added on writing must not push the message over the limit of the
        // reader.
        wire += QByteArray("Subject: s\r\n").repeated(195) + "\r\n";
        const auto m = Message::parse(wire);
        QVERIFY(m);
        const auto again = Message::parse(m->serialize());
        QVERIFY(again);
        QCOMPARE(again->serialize(), m->serialize());
    }

    void parsesResponse()
    {
        const auto m = Message::parse(crlf("SIP/2.0 180 Ringing\nVia: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n"
                                           "From: <sip:a@h>;tag=1\nTo: <sip:b@h>;tag=2\nCall-ID: x\nCSeq: 1 INVITE\n"
                                           "Content-Length: 0\n\n"));
        QVERIFY(m);
        QVERIFY(m->isResponse());
        QCOMPARE(m->statusCode(), 180);
        QCOMPARE(m->reasonPhrase(), QStringLiteral("Ringing"));
    }

    // Each row is a message that must fail to parse, with the status unreadableRequest() gives for
    // it. The text after the row name says which single thing is wrong.
    void rejectsMalformed_data()
    {
        QTest::addColumn<QByteArray>("data");
        // What the request is answered with when it cannot be read: 400, 513, or nothing (0) when it is
        // no request or what a response copies from it cannot be read.
        QTest::addColumn<int>("answer");
        // Holds what a response copies apart from CSeq, which each row adds itself so that it can
        // be varied. It uses bare newlines and therefore has to pass through crlf().
        const QByteArray head = "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\nFrom: <sip:a@h>;tag=1\nTo: <sip:b@h>\n"
                                "Call-ID: x\n";
        QTest::newRow("empty") << QByteArray() << 0;
        // The header section never ends, but the request line and the copied headers are complete,
        // so an answer is still possible.
        QTest::newRow("no blank line") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\n") << 400;
        QTest::newRow("bad version") << crlf("OPTIONS sip:h SIP/3.0\n" + head + "CSeq: 1 OPTIONS\n\n") << 0;
        // A parenthesis may not occur in a SIP token, so there is no readable method in the
        // request line or in CSeq.
        QTest::newRow("bad method") << crlf("OPT(ONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPT(ONS\n\n") << 0;
        // The request URI has no host. A response does not repeat the URI, so this costs the
        // request its meaning but not its answer.
        QTest::newRow("bad request uri") << crlf("OPTIONS sip:@ SIP/2.0\n" + head + "CSeq: 1 OPTIONS\n\n") << 400;
        // Status codes have three digits and start at 100. A response is never answered, whatever
        // is wrong with it.
        QTest::newRow("status out of range") << crlf("SIP/2.0 99 Odd\n" + head + "CSeq: 1 OPTIONS\n\n") << 0;
        QTest::newRow("status not digits") << crlf("SIP/2.0 2x0 OK\n" + head + "CSeq: 1 OPTIONS\n\n") << 0;
        // Without a Via there is no path for an answer to follow, so none is made.
        QTest::newRow("no via") << crlf("OPTIONS sip:h SIP/2.0\nFrom: <sip:a@h>;tag=1\nTo: <sip:b@h>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n") << 0;
        QTest::newRow("bad via") << crlf("OPTIONS sip:h SIP/2.0\nVia: SIP/2.0 nowhere\nFrom: <sip:a@h>\nTo: <sip:b@h>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n") << 0;
        // The CSeq is well formed by itself and can be copied; it merely names a method other than
        // the request line does.
        QTest::newRow("cseq method differs") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 INVITE\n\n") << 400;
        QTest::newRow("cseq not a number") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: one OPTIONS\n\n") << 0;
        // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number can hold.
        // The CSeq then counts as unreadable, and with it goes the answer.
        QTest::newRow("cseq too big") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 4294967296 OPTIONS\n\n") << 0;
        // With two different values it is open which call the answer would belong to.
        QTest::newRow("two Call-IDs") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "Call-ID: y\nCSeq: 1 OPTIONS\n\n") << 0;
        QTest::newRow("unclosed quote in From") << crlf("OPTIONS sip:h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z\nFrom: \"A <sip:a@h>\nTo: <sip:b@h>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n") << 0;
        QTest::newRow("unclosed bracket in To") << crlf("OPTIONS sip:h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z\nFrom: <sip:a@h>\nTo: <sip:b@h\nCall-ID: x\nCSeq: 1 OPTIONS\n\n") << 0;
        QTest::newRow("header without colon") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\nBroken\n\n") << 400;
        QTest::newRow("content length too long") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\nContent-Length: 10\n\nabc") << 400;
        // Three bytes follow where one was announced. The surplus is an error and is not cut off
        // silently.
        QTest::newRow("content length too short") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\nContent-Length: 1\n\nabc") << 400;
        QTest::newRow("content length negative") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\nContent-Length: -1\n\n") << 400;
        // Ports end at 65535.
        QTest::newRow("bad port") << crlf("OPTIONS sip:h:99999 SIP/2.0\n" + head + "CSeq: 1 OPTIONS\n\n") << 400;
        QTest::newRow("bad escape") << crlf("OPTIONS sip:a%zz@h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\n\n") << 400;
        // The first route is good and the second is not, so every value of the list has to be
        // checked.
        QTest::newRow("bad route") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\nRoute: <sip:p;lr>, garbage\n\n") << 400;
        // The first line is written with its own CRLF and kept out of crlf(), which would put a
        // second \r before its end. The lone \r after "flag" is the one under test.
        QTest::newRow("carriage return in request URI")
            << QByteArray("OPTIONS sip:b@h;flag\r SIP/2.0\r\n") + crlf(head + "CSeq: 1 OPTIONS\n\n") << 400;
        QTest::newRow("control character") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\nSubject: a\x01z\n\n") << 400;
        QTest::newRow("space in the request URI") << crlf("OPTIONS sip:a b@h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\n\n") << 400;
        // SIP sends no response to an ACK, so even a readable Via and CSeq lead to nothing.
        QTest::newRow("ACK never answered") << crlf("ACK sip:@ SIP/2.0\n" + head + "CSeq: 1 ACK\n\n") << 0;
        // The method in CSeq counts as well: the request line says INVITE, yet the ACK named there
        // is enough to keep quiet.
        QTest::newRow("CSeq of an ACK never answered") << crlf("INVITE sip:h SIP/2.0\n" + head + "CSeq: 1 ACK\n\n") << 0;
        // Unlike Supported or Allow, Require may not be empty.
        QTest::newRow("empty list that needs an element") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\nRequire:\n\n") << 400;
        // A wholly empty Supported is accepted, but an empty place next to a real element is not.
        QTest::newRow("empty element in a list") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\nSupported: , replaces\n\n") << 400;
        // Five headers and 200 Subjects make 205, too many to accept. The copied headers come
        // first and are intact, which allows a 513.
        QTest::newRow("too many header lines") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\n" + QByteArray("Subject: s\n").repeated(200) + "\n") << 513;
        // The length matches the body, so size is the sole fault. The header section can be read
        // whole, unlike in the plain "too large" row below.
        QTest::newRow("too large with its head whole")
            << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\nContent-Length: 70000\n\n") + QByteArray(70000, 'b') << 513;
        // Lines that are not UTF-8: answered when what an answer copies can still be read as sent.
        QTest::newRow("not utf-8 in a header the answer leaves out")
            << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\nSubject: \xff\xfe\n\n") << 400;
        // Inside quotes a Latin-1 name can be converted without touching the address or the tag,
        // so the request gets its answer.
        QTest::newRow("Latin-1 display name in From")
            << crlf("OPTIONS sip:h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z\nFrom: \"Andr\xe9\" <sip:a@h>;tag=1\n"
                    "To: <sip:b@h>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n")
            << 400;
        QTest::newRow("Latin-1 display name in To")
            << crlf("INVITE sip:h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z\nFrom: <sip:a@h>;tag=1\n"
                    "To: \"J\xfcrgen M\xfcller\" <sip:b@h>\nCall-ID: x\nCSeq: 1 INVITE\n\n")
            << 400;
        // The request URI is not copied into a response, so its bytes do not stand in the way of
        // one.
        QTest::newRow("Latin-1 in the request URI")
            << crlf("OPTIONS sip:andr\xe9@h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\n\n") << 400;
        // The same name without quotes gets no answer: the conversion is limited to quoted display
        // names.
        QTest::newRow("Latin-1 display name without quotes")
            << crlf("OPTIONS sip:h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z\nFrom: Andr\xe9 <sip:a@h>;tag=1\n"
                    "To: <sip:b@h>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n")
            << 0;
        // The tag identifies the dialog and must return exactly as sent, which a converted byte
        // would not.
        QTest::newRow("not utf-8 in the From tag")
            << crlf("OPTIONS sip:h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z\nFrom: \"A\" <sip:a@h>;tag=\xe9\n"
                    "To: <sip:b@h>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n")
            << 0;
        QTest::newRow("not utf-8 in the From address") << crlf(
            "OPTIONS sip:h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z\nFrom: \"Andr\xe9\" <sip:\xe9@h>;tag=1\n"
            "To: <sip:b@h>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n")
                                                       << 0;
        // The sender matches an answer by its Call-ID, so a changed byte would make the answer
        // useless.
        QTest::newRow("not utf-8 in the Call-ID")
            << crlf("OPTIONS sip:h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z\nFrom: <sip:a@h>;tag=1\nTo: <sip:b@h>\n"
                    "Call-ID: x\xe9\nCSeq: 1 OPTIONS\n\n")
            << 0;
        // Quotes do not help here, since a Via has to go back unchanged.
        QTest::newRow("not utf-8 in a Via")
            << crlf("OPTIONS sip:h SIP/2.0\nVia: SIP/2.0/WSS a.invalid;branch=z;x=\"\xe9\"\nFrom: <sip:a@h>;tag=1\n"
                    "To: <sip:b@h>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n")
            << 0;
        // The bytes c0 af are a two-byte spelling of the slash, which UTF-8 allows in one byte
        // only. The decoder has to refuse such longer forms.
        QTest::newRow("overlong utf-8") << crlf("OPTIONS sip:h SIP/2.0\n" + head
                                                + "CSeq: 1 OPTIONS\nSubject: \xc0\xaf\n\n")
                                        << 400;
        // One byte over the limit and without any line in it, so there is no request to answer.
        QTest::newRow("too large") << QByteArray(Message::maxSize + 1, 'a') << 0;
        // One line holding a list longer than the header limit: written out again it would be one line
        // per value, so it is refused as it stands.
        QByteArray contacts = "Contact: <sip:1@h>";
        // The first contact and numbers 2 to 200 make 200 values on one line, which with the five
        // other headers is 205.
        for (int i = 2; i <= 200; ++i)
            contacts += ", <sip:" + QByteArray::number(i) + "@h>";
        QTest::newRow("list longer than the header limit") << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\n" + contacts + "\n\n") << 513;
        QByteArray shortList = "Contact: <sip:1@h>";
        // 190 contacts, ten Subjects and the five other headers give 205 values on just 16 lines.
        // A limit that counted lines alone would let this through.
        for (int i = 2; i <= 190; ++i)
            shortList += ", <sip:" + QByteArray::number(i) + "@h>";
        QTest::newRow("list and single headers over the limit together")
            << crlf("OPTIONS sip:h SIP/2.0\n" + head + "CSeq: 1 OPTIONS\n" + shortList + "\n" + QByteArray("Subject: s\n").repeated(10) + "\n") << 513;
    }
    void rejectsMalformed()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, answer);
        QString error;
        QVERIFY(!Message::parse(data, &error));
        // A refusal must come with a message, whichever check caused it.
        QVERIFY(!error.isEmpty());
        const auto unreadable = unreadableRequest(data);
        // No result counts as 0, which is how the rows write "not answered".
        QCOMPARE(unreadable ? unreadable->status : 0, answer);
    }

    // The uri and tag columns show where each parameter ends up: inside the angle brackets it
    // belongs to the URI, behind them to the header.
    void parsesNameAddr_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("tag");
        QTest::newRow("plain") << "<sip:100@pbx>" << "" << "sip:100@pbx" << "";
        QTest::newRow("token name") << "Anna Nowak <sip:100@pbx;transport=ws>;tag=9" << "Anna Nowak"
                                    << "sip:100@pbx;transport=ws" << "9";
        QTest::newRow("quoted name") << "\"Nowak; Anna\" <sips:100@pbx:5061>" << "Nowak; Anna" << "sips:100@pbx:5061" << "";
        // Without brackets a semicolon ends the URI, so tag=7 is a header parameter. The "token
        // name" row, with brackets, keeps transport=ws in the URI.
        QTest::newRow("addr-spec params belong to the header") << "sip:100@pbx;tag=7" << "" << "sip:100@pbx" << "7";
        QTest::newRow("ipv6") << "<sip:u@[::1]:5060;lr>" << "" << "sip:u@[::1]:5060;lr" << "";
        // The escapes must stay: decoded, %3B and %3D would turn into separators of the URI
        // itself.
        QTest::newRow("uri headers") << "<sip:u@h?Replaces=a%40b%3Bto-tag%3D1>" << "" << "sip:u@h?Replaces=a%40b%3Bto-tag%3D1" << "";
    }
    void parsesNameAddr()
    {
        QFETCH(QString, text);
        const auto a = NameAddr::parse(text);
        QVERIFY(a);
        QTEST(a->displayName, "display");
        QTEST(a->uri.toString(), "uri");
        QTEST(a->tag(), "tag");
        // What the writer makes of it reads back the same.
        const auto again = NameAddr::parse(a->toString());
        QVERIFY(again);
        QCOMPARE(again->toString(), a->toString());
    }

    // Each text has one flaw that makes the whole URI unreadable. A port of 0 is refused as well,
    // although it is a number.
    void rejectsBadUris_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no scheme") << "100@pbx";
        QTest::newRow("empty host") << "sip:100@";
        QTest::newRow("two at signs") << "sip:a@b@c";
        QTest::newRow("space") << "sip:a b@c";
        QTest::newRow("bad ipv6") << "sip:[zz]";
        QTest::newRow("port zero") << "sip:h:0";
        QTest::newRow("bracket inside") << "sip:a<b@c";
    }
    void rejectsBadUris()
    {
        QFETCH(QString, text);
        QVERIFY(!Uri::parse(text));
    }

    // An empty uri column means that no URI may be built. Digits, a leading plus, star and hash
    // are taken; the other rows would add URI parts of their own or are not numbers.
    void buildsNumberUris_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("uri");
        QTest::newRow("extension") << "101" << "sip:101@pbx.local";
        QTest::newRow("international") << "+48123456789" << "sip:+48123456789@pbx.local";
        QTest::newRow("star code") << "*88123456" << "sip:*88123456@pbx.local";
        // A bare # is not allowed in a SIP URI and becomes %23, while * and + stay as they are.
        QTest::newRow("hash escaped") << "*72#" << "sip:*72%23@pbx.local";
        // Taken as it stands, the @ would end the user part and put another host before the
        // intended one.
        QTest::newRow("at sign") << "101@evil.example" << "";
        QTest::newRow("parameter") << "101;transport=tcp" << "";
        QTest::newRow("header") << "101?Subject=x" << "";
        QTest::newRow("space") << "10 1" << "";
        QTest::newRow("letters") << "alice" << "";
        QTest::newRow("empty") << "" << "";
    }
    void buildsNumberUris()
    {
        QFETCH(QString, number);
        QFETCH(QString, uri);
        QCOMPARE(sipUriForNumber(number, QStringLiteral("pbx.local")).value_or(QString()), uri);
        // What is built must also be readable by the URI parser, the escaped hash included.
        if (!uri.isEmpty())
            QVERIFY(Uri::parse(uri));
    }

    void readsReplaces()
    {
        const auto r = Replaces::parse(QStringLiteral("abc@h;to-tag=1;from-tag=2"));
        QVERIFY(r);
        QCOMPARE(r->callId, QStringLiteral("abc@h"));
        QCOMPARE(r->toTag, QStringLiteral("1"));
        QCOMPARE(r->fromTag, QStringLiteral("2"));
        QCOMPARE(r->headerValue(), QStringLiteral("abc@h;to-tag=1;from-tag=2"));
        // Both tags are required, and the next check wants a Call-ID too: a dialog is named by the
        // three together.
        QVERIFY(!Replaces::parse(QStringLiteral("abc@h;to-tag=1")));
        QVERIFY(!Replaces::parse(QStringLiteral(";to-tag=1;from-tag=2")));
    }
};

// Runs the tests under a QCoreApplication, without a display. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSipMessage)
#include "test_sip_message.moc"
