// Reading the audio line of SDP and the adjustments made to our own descriptions.

#include "features/phone/media/engine/sdp_edit.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vq::media;

namespace {

// Builds an SDP text with a single audio section, in the order media line, rtpmaps, direction,
// extra lines. Entries in rtpmaps come without their "a=rtpmap:" prefix, while extra holds whole
// lines without the line ending. Formats and rtpmaps are independent, so a test can map a payload
// type that the media line does not list.
QString description(const QString &direction, const QString &formats, const QStringList &rtpmaps,
                    const QStringList &extra = {})
{
    QString text = QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                  "a=group:BUNDLE 0\r\n"
                                  "m=audio 9 UDP/TLS/RTP/SAVPF %1\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\n")
                       .arg(formats);
    for (const QString &rtpmap : rtpmaps)
        text += QStringLiteral("a=rtpmap:") + rtpmap + QStringLiteral("\r\n");
    // An empty direction writes no attribute at all, not an empty one, which is how a test reaches
    // the default direction.
    if (!direction.isEmpty())
        text += QStringLiteral("a=") + direction + QStringLiteral("\r\n");
    for (const QString &line : extra)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data only fills the table,
// and the slot of the same name without the suffix then runs once per row.
class TestSdpEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAudioLine_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<int>("opus");
        QTest::addColumn<int>("eventPt");
        QTest::addColumn<int>("eventRate");
        QTest::addColumn<int>("direction");

        // Two telephone-event formats are on offer. The one expected is 110, whose 48000 clock
        // matches that of Opus, and not 126 at 8000.
        QTest::newRow("browser offer") << description("sendrecv", "111 63 9 0 8 110 126",
                                                      {"111 opus/48000/2", "63 red/48000/2", "9 G722/8000",
                                                       "0 PCMU/8000", "8 PCMA/8000", "110 telephone-event/48000",
                                                       "126 telephone-event/8000"})
                                       << 111 << 110 << 48000 << int(MediaDirection::SendRecv);
        // Upper-case OPUS must be recognised too, and its payload type comes from the rtpmap, here
        // 107. With no 48 kHz events on offer, the 8 kHz ones are taken.
        QTest::newRow("8 kHz events only, held")
            << description("sendonly", "107 101", {"107 OPUS/48000/2", "101 telephone-event/8000"}) << 107 << 101
            << 8000 << int(MediaDirection::SendOnly);
        // In the event columns, -1 and 0 stand for "no telephone-event"; the test puts them in
        // when there is no preferred event.
        QTest::newRow("no events, inactive")
            << description("inactive", "111", {"111 opus/48000/2"}) << 111 << -1 << 0 << int(MediaDirection::Inactive);
        // SDP defines sendrecv as the default when no direction attribute is present. The row also
        // shows that an audio line without Opus is still read, with -1 as its Opus payload type.
        QTest::newRow("no direction means sendrecv")
            << description("", "0", {"0 PCMU/8000"}) << -1 << -1 << 0 << int(MediaDirection::SendRecv);
        // 101 has an rtpmap, but the media line lists only 111, so no event format may be
        // reported.
        QTest::newRow("rtpmap of an unlisted format is ignored")
            << description("recvonly", "111", {"111 opus/48000/2", "101 telephone-event/8000"}) << 111 << -1 << 0
            << int(MediaDirection::RecvOnly);
    }
    void readsAudioLine()
    {
        QFETCH(QString, sdp);
        QFETCH(int, opus);
        QFETCH(int, eventPt);
        QFETCH(int, eventRate);
        QFETCH(int, direction);
        const auto line = sdp::audioLine(sdp);
        // QVERIFY leaves the function when it fails, so the lines below never dereference a
        // missing result.
        QVERIFY(line);
        QCOMPARE(line->opusPayloadType, opus);
        QCOMPARE(int(line->direction), direction);
        const auto event = line->preferredTelephoneEvent();
        QCOMPARE(event ? event->payloadType : -1, eventPt);
        QCOMPARE(event ? event->clockRate : 0, eventRate);
    }

    void rejectsWhatIsNoAudio_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::newRow("empty") << QString();
        QTest::newRow("text") << QStringLiteral("hello");
        QTest::newRow("video only") << QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                                      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n");
        // The Opus mapping is intact here, so port 0 is the only reason to refuse this section.
        QTest::newRow("audio rejected with port 0")
            << QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                              "m=audio 0 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n");
    }
    void rejectsWhatIsNoAudio()
    {
        QFETCH(QString, sdp);
        QVERIFY(!sdp::audioLine(sdp));
    }

    // Adding an event format takes three matching changes: the payload type in the media line's
    // list, its rtpmap and its fmtp. Reading the result back then shows that the parser accepts
    // them together.
    void addsTelephoneEventToAnAnswerWithout()
    {
        const QString answer = description("sendrecv", "111", {"111 OPUS/48000/2"});
        const QString fixed = sdp::withTelephoneEvents(answer, {{110, 48000}});
        QVERIFY(fixed.contains(QLatin1String("m=audio 9 UDP/TLS/RTP/SAVPF 111 110\r\n")));
        QVERIFY(fixed.contains(QLatin1String("a=rtpmap:110 telephone-event/48000\r\n")));
        QVERIFY(fixed.contains(QLatin1String("a=fmtp:110 0-16\r\n")));
        const auto line = sdp::audioLine(fixed);
        QVERIFY(line);
        QCOMPARE(line->preferredTelephoneEvent(), (sdp::TelephoneEvent{110, 48000}));
    }

    // The answer has events at 8000 and the call offers 110 at 48000. A differing rate is no
    // reason to add a second format, so the text must come back unchanged, character for
    // character.
    void keepsAnAnswerThatHasTelephoneEvent()
    {
        const QString answer = description("sendrecv", "111 101", {"111 OPUS/48000/2", "101 telephone-event/8000"});
        QCOMPARE(sdp::withTelephoneEvents(answer, {{110, 48000}}), answer);
    }

    void survivesMangledDescriptions()
    {
        // Descriptions come from the network: cut, shuffled and garbled ones must be read without
        // harm (the sanitizer build checks the reading), and what is edited must read back as edited.
        const QString base =
            sdp::completed(description("sendonly", "111 101", {"111 OPUS/48000/2", "101 telephone-event/8000"},
                                       {"a=fingerprint:sha-256 AB:CD", "a=setup:actpass"}),
                           {{0, "candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host"}});
        // The fixed seed makes every run produce the same texts, so the round number in a failure
        // message is enough to get the failing one back.
        QRandomGenerator random(4733);
        for (int round = 0; round < 3000; ++round) {
            QString text = base;
            const int edits = 1 + int(random.bounded(6));
            for (int e = 0; e < edits; ++e) {
                // The upper bound is exclusive, so size + 1 lets an edit land at the very end. It
                // also keeps the bound at 1 or more once a truncation has emptied the text.
                const int at = int(random.bounded(text.size() + 1));
                switch (random.bounded(4)) {
                case 0:
                    text.truncate(at);
                    break;
                case 1:
                    // Removes 0 to 19 characters; QString stops at the end of the text when fewer
                    // are left.
                    text.remove(at, int(random.bounded(20)));
                    break;
                case 2:
                    // Any ASCII character can come up, control characters such as NUL, CR and LF
                    // included, so lines can be split in odd places.
                    text.insert(at, QChar(char16_t(random.bounded(0x80))));
                    break;
                default:
                    // Puts a rejected audio section in the middle of the text. The rtpmap prefix
                    // is left open, so whatever followed the insertion point becomes its value.
                    text.insert(at, QStringLiteral("\r\nm=audio 0 X\r\na=rtpmap:"));
                    break;
                }
            }
            // All the functions run before the check for an audio line, so texts that cannot be
            // read go through the edits as well.
            const auto line = sdp::audioLine(text);
            const QString held = sdp::withDirection(text, MediaDirection::Inactive);
            const QString withEvents = sdp::withTelephoneEvents(text, {{101, 8000}});
            const QString complete = sdp::completed(text, {{0, "candidate:2 1 UDP 1 127.0.0.1 9 typ host"}});
            (void)sdp::setupOf(text);
            const QString active = sdp::withSetup(text, QStringLiteral("active"));
            // The round number comes first because the message is passed on as a C string, which
            // ends at the first NUL an edit may have inserted.
            const QByteArray where = "round " + QByteArray::number(round) + ": " + text.toUtf8();
            if (!line)
                continue;
            // A description with an audio line keeps it through every edit, each edit reads back, and
            // an edit made again reads the same. (The text itself need not stay the same: a garbled
            // line is written back as the parser understood it.)
            for (const MediaDirection direction : {MediaDirection::SendRecv, MediaDirection::SendOnly,
                                                   MediaDirection::RecvOnly, MediaDirection::Inactive}) {
                const QString once = sdp::withDirection(text, direction);
                // The first entry is the text edited once, the second the same edit applied to
                // that result. Both must show the new direction with Opus and the events
                // untouched.
                for (const auto &edited : {sdp::audioLine(once), sdp::audioLine(sdp::withDirection(once, direction))}) {
                    QVERIFY2(edited, where.constData());
                    QVERIFY2(edited->direction == direction, where.constData());
                    QVERIFY2(edited->opusPayloadType == line->opusPayloadType, where.constData());
                    QVERIFY2(edited->telephoneEvents == line->telephoneEvents, where.constData());
                }
            }
            QVERIFY2(sdp::audioLine(held)->direction == MediaDirection::Inactive, where.constData());
            // Where Opus is on offer (a line with its formats) and no telephone-event is mapped at all,
            // telephone-event is there after the edit; a line that has one already is left as it is.
            const auto evented = sdp::audioLine(withEvents);
            QVERIFY2(evented, where.constData());
            QVERIFY2(evented->direction == line->direction, where.constData());
            // The search covers the whole text, not only the audio line. A telephone-event left in
            // another section or mapped to an unlisted format therefore exempts the round from
            // this check.
            if (line->opusPayloadType >= 0 && !text.contains(QLatin1String("telephone-event"), Qt::CaseInsensitive))
                QVERIFY2(evented->preferredTelephoneEvent(), where.constData());
            if (!line->telephoneEvents.isEmpty())
                QVERIFY2(withEvents == text, where.constData());
            // Compares the parsed events rather than the texts, since a second pass may still
            // rewrite a garbled line.
            const auto eventedAgain = sdp::audioLine(sdp::withTelephoneEvents(withEvents, {{101, 8000}}));
            QVERIFY2(eventedAgain && eventedAgain->telephoneEvents == evented->telephoneEvents, where.constData());
            const auto completedLine = sdp::audioLine(complete);
            QVERIFY2(completedLine, where.constData());
            QVERIFY2(completedLine->direction == line->direction, where.constData());
            QVERIFY2(completedLine->opusPayloadType == line->opusPayloadType, where.constData());
            // The base has a setup attribute, but the edits may have destroyed it. Only where one
            // can still be read must withSetup have replaced its value.
            if (!sdp::setupOf(text).isEmpty()) {
                QVERIFY2(sdp::setupOf(active) == QLatin1String("active"), where.constData());
                QVERIFY2(sdp::setupOf(sdp::withSetup(active, QStringLiteral("active"))) == QLatin1String("active"),
                         where.constData());
            }
        }
    }

    void completesCandidates()
    {
        const QString local =
            description("sendrecv", "111", {"111 OPUS/48000/2"},
                        {"a=ice-options:trickle", "a=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host",
                         "a=end-of-candidates"});
        // The first candidate is already in the description and must not be doubled. The second
        // carries an "a=" prefix that must not be written twice. The third belongs to section 1,
        // while the description has only section 0, so it must be dropped.
        const QString complete =
            sdp::completed(local,
                           {{0, "candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host"},
                            {0, "a=candidate:2 1 TCP 1015021823 127.0.0.1 9 typ host tcptype active"},
                            {1, "candidate:3 1 UDP 1 127.0.0.1 1 typ host"}});
        QCOMPARE(complete.count(QLatin1String("a=candidate:1 ")), 1);
        QCOMPARE(complete.count(QLatin1String("a=candidate:2 1 TCP")), 1);
        QVERIFY(!complete.contains(QLatin1String("candidate:3")));
        QVERIFY(!complete.contains(QLatin1String("trickle")));
        // The end marker was already there before candidate 2 was added, so it has to end up
        // behind the new candidate, and no other line may follow it.
        QVERIFY(complete.endsWith(QLatin1String("tcptype active\r\na=end-of-candidates\r\n")));
        // The media line names the UDP candidate.
        QVERIFY(complete.contains(QLatin1String("m=audio 40000 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 127.0.0.1\r\n")));
    }

    void defaultCandidatePrefersRelay()
    {
        const QString local = description("sendrecv", "111", {"111 OPUS/48000/2"});
        // The relay candidate has the lowest priority number of the four, 1015363327, and is not
        // the first in the list. Choosing it therefore depends on its type, not on priority or
        // order.
        const QString complete = sdp::completed(
            local,
            {{0, "candidate:1 1 UDP 2015363327 192.168.1.5 40000 typ host"},
             {0, "candidate:2 1 UDP 1015363327 198.51.100.7 41000 typ relay raddr 0.0.0.0 rport 0"},
             {0, "candidate:3 1 UDP 1515363327 203.0.113.9 42000 typ srflx raddr 192.168.1.5 rport 40000"},
             {0, "candidate:4 1 UDP 2015363327 2001:db8::5 43000 typ host"}});
        QVERIFY(complete.contains(QLatin1String("m=audio 41000 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 198.51.100.7\r\n")));
        // The old connection line must be replaced; a second one beside it would leave two
        // addresses for the same section.
        QCOMPARE(complete.count(QLatin1String("c=IN")), 1);
    }
};

// The guiless variant runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSdpEdit)
#include "test_sdp_edit.moc"
