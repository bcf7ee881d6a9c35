// Telephone-events read out of received RTP: well-formed packets of every header shape, packets
// that run past their end, which must be refused without reading beyond them, and how repeated,
// lost and late packets become key presses. Tones sent in place of audio packets: how long each
// lasts, the audio between them, and the packets that carry them.

#include "features/phone/media/telephone_event.h"

#include <QTest>

using namespace vq::media;

namespace {

// version 2, payload type 101, sequence 7, timestamp 0x01020304, SSRC 0xAABBCCDD
QByteArray header(quint8 first = 0x80)
{
    // The first byte carries the version in its top two bits, then 0x20 for padding, 0x10 for a
    // header extension, and the number of contributing sources in the low four bits. Replacing
    // that one byte changes the shape a packet claims while its other fields stay fixed.
    return QByteArray::fromHex("8065000701020304aabbccdd").replace(0, 1, QByteArray(1, char(first)));
}

const QByteArray kEvent = QByteArray::fromHex("0b8a0320"); // event 11 ("#"), end, volume 10, duration 800

} // namespace

class TestTelephoneEvent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsPackets_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<int>("event"); // -1: no event; -2: not RTP at all

        QTest::newRow("plain") << header() + kEvent << 11;
        // 0x82 announces two sources of four bytes each, so the payload begins 8 bytes later.
        QTest::newRow("two contributing sources") << header(0x82) + QByteArray(8, '\0') + kEvent << 11;
        // The extension's last two bytes give its length in 32-bit words: 0001 means four more
        // bytes before the payload.
        QTest::newRow("header extension") << header(0x90) + QByteArray::fromHex("bede0001") + QByteArray(4, '\1') + kEvent
                                          << 11;
        // The last byte of the padding counts itself: 3 takes off 00 00 03 and leaves the four
        // bytes of the event.
        QTest::newRow("padding") << header(0xa0) + kEvent + QByteArray::fromHex("000003") << 11;
        QTest::newRow("payload too short") << header() + kEvent.left(3) << -1;
        // Taking 3 of the 4 bytes after the header leaves a payload of one byte. The packet is
        // still valid RTP, so this is -1 and not -2.
        QTest::newRow("padding eats the payload") << header(0xa0) + kEvent.left(2) + QByteArray::fromHex("0003") << -1;
        // 15 sources would need 60 bytes, and four follow the header.
        QTest::newRow("contributing sources past the end") << header(0x8f) + kEvent << -2;
        // 00ff claims 255 words, 1020 bytes, with four left in the packet.
        QTest::newRow("extension past the end") << header(0x90) + QByteArray::fromHex("bede00ff") + kEvent << -2;
        QTest::newRow("extension header cut") << header(0x90) + QByteArray::fromHex("bede") << -2;
        QTest::newRow("padding longer than the packet") << header(0xa0) + kEvent + QByteArray::fromHex("ff") << -2;
        // The count includes its own byte, so with the padding bit set the smallest possible value
        // is 1.
        QTest::newRow("zero padding") << header(0xa0) + kEvent + QByteArray::fromHex("00") << -2;
        QTest::newRow("version 1") << header(0x40) + kEvent << -2;
        QTest::newRow("too short for a header") << header().left(11) << -2;
    }
    void readsPackets()
    {
        QFETCH(QByteArray, packet);
        QFETCH(int, event);
        // A copy of exactly the packet's size, so that reading past it shows under the sanitizers.
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[packet.size()]);
        memcpy(bytes.get(), packet.constData(), packet.size());
        const auto parsed = rtpHeader(bytes.get(), std::size_t(packet.size()));
        // Without a parsed header there is nothing to hand to telephoneEvent, so these rows end
        // here. Rows with -1 go on: their header must parse even though no event can be read.
        if (event == -2) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->payloadType, 101);
        QCOMPARE(parsed->timestamp, 0x01020304u);
        QCOMPARE(parsed->ssrc, 0xAABBCCDDu);
        const auto read = telephoneEvent(bytes.get(), *parsed);
        QCOMPARE(read ? read->event : -1, event);
        if (read) {
            QVERIFY(read->end);
            QCOMPARE(read->volume, 10);
            QCOMPARE(read->duration, quint16(800));
        }
    }

    void followsEventsByTheirStart_data()
    {
        // Packets as "ssrc:timestamp:end" (end 1 or 0); two marks for each: b(egan) or -, e(nded) or -.
        QTest::addColumn<QStringList>("packets");
        QTest::addColumn<QString>("steps");
        // The marks pair up by packet as b-, --, -e, --, --: the repeated end packets report
        // nothing more.
        QTest::newRow("one press, end sent three times") << QStringList{"1:100:0", "1:100:0", "1:100:1", "1:100:1", "1:100:1"}
                                                         << "b----e----";
        QTest::newRow("same key twice") << QStringList{"1:100:0", "1:100:1", "1:900:0", "1:900:1"} << "b--eb--e";
        // A newer timestamp begins the next press although the first never ended, and no end is
        // reported for the lost one.
        QTest::newRow("end of the first lost") << QStringList{"1:100:0", "1:900:0", "1:900:1"} << "b-b--e";
        QTest::newRow("only an end packet arrived") << QStringList{"1:100:1"} << "be";
        // Timestamp 100 lies behind 900, so its end must neither begin a press nor end the current
        // one.
        QTest::newRow("late packet of the event before") << QStringList{"1:900:0", "1:100:1", "1:900:1"} << "b----e";
        // From 4294967000 to 200 is 496 steps forward modulo 2^32. A plain "less than" would take
        // the second packet for a late one.
        QTest::newRow("timestamps wrap") << QStringList{"1:4294967000:1", "1:200:0"} << "beb-";
        // Timestamps of different sources can't be compared: 100 after 900 would be late within
        // one source, but here it begins a press.
        QTest::newRow("a new source starts over") << QStringList{"1:900:1", "2:100:0"} << "beb-";
    }
    void followsEventsByTheirStart()
    {
        QFETCH(QStringList, packets);
        QFETCH(QString, steps);
        // One tracker takes the whole row, since each answer depends on the packets before it.
        ToneTracker tracker;
        QString told;
        for (const QString &packet : packets) {
            const QStringList parts = packet.split(u':');
            RtpHeader header;
            header.ssrc = parts[0].toUInt();
            header.timestamp = parts[1].toUInt();
            TelephoneEvent event;
            event.end = parts[2] == u"1";
            // The event number keeps its default, so the steps here come from source, timestamp
            // and end flag.
            const ToneTracker::Step step = tracker.take(header, event);
            told += step.began ? u'b' : u'-';
            told += step.ended ? u'e' : u'-';
        }
        QCOMPARE(told, steps);
    }

    void writesPackets()
    {
        const TelephoneEventPacket sent{101, true, 0x1234, 0x01020304, 0xaabbccdd, {11, true, 10, 800}};
        const QByteArray bytes = rtpPacket(sent);
        // In the second byte, e5 is the marker bit 0x80 plus payload type 101 (0x65); in the
        // payload, 8a is the end bit 0x80 plus volume 10. Numbers of several bytes go out high
        // byte first, so duration 800 is 0320.
        QCOMPARE(bytes.toHex(), QByteArray("80e5123401020304aabbccdd0b8a0320"));
        const auto header =
            rtpHeader(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
        QVERIFY(header);
        QCOMPARE(header->payloadType, 101);
        QCOMPARE(header->sequence, quint16(0x1234));
        const auto event = telephoneEvent(reinterpret_cast<const unsigned char *>(bytes.constData()), *header);
        QVERIFY(event);
        QCOMPARE(event->event, 11);
        QCOMPARE(event->duration, quint16(800));
    }

    void readsTheLengthOfOpusPackets_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("samples"); // -1: not told
        // The first byte tells the frame length in its top five bits and the way frames are packed
        // in its low two. Samples are counted at 48 kHz, so 20 ms make 960.
        QTest::newRow("CELT 20 ms, one frame") << QByteArray::fromHex("fc") << 960;
        QTest::newRow("CELT 2.5 ms, one frame") << QByteArray::fromHex("80") << 120;
        QTest::newRow("SILK 20 ms, one frame") << QByteArray::fromHex("08") << 960;
        QTest::newRow("SILK 60 ms, one frame") << QByteArray::fromHex("18") << 2880;
        QTest::newRow("hybrid 10 ms, two frames") << QByteArray::fromHex("61") << 960;
        QTest::newRow("CELT 20 ms, two frames of two sizes") << QByteArray::fromHex("fe") << 1920;
        // Low bits 11 put the number of frames in the next byte: 3 frames of 480 samples make
        // 1440.
        QTest::newRow("CELT 10 ms, three frames") << QByteArray::fromHex("f303") << 1440;
        QTest::newRow("frame count missing") << QByteArray::fromHex("fb") << -1;
        QTest::newRow("no frames") << QByteArray::fromHex("fb00") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void readsTheLengthOfOpusPackets()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, samples);
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[std::max<qsizetype>(payload.size(), 1)]);
        memcpy(bytes.get(), payload.constData(), std::size_t(payload.size()));
        // An empty payload goes in as a null pointer with size 0, which must give no answer rather
        // than a read of the first byte.
        const auto told = opusPacketSamples(payload.isEmpty() ? nullptr : bytes.get(), std::size_t(payload.size()));
        QCOMPARE(told ? int(*told) : -1, samples);
    }

    void sendsTonesInPlaceOfAudio_data()
    {
        // What goes out for each audio packet: "." for the audio itself, else the tone of the event
        // that takes its place.
        QTest::addColumn<QString>("tones");
        QTest::addColumn<int>("packetMs");
        QTest::addColumn<int>("eventRate");
        QTest::addColumn<QString>("sent");
        QTest::newRow("one tone") << "1" << 20 << 48000 << "11111111....";
        // Eight packets of 20 ms make a tone of 160 ms, and the five audio packets after it a
        // pause of 100 ms.
        QTest::newRow("same key twice") << "11" << 20 << 48000 << "11111111.....11111111...";
        QTest::newRow("four times") << "1111" << 20 << 48000 << "11111111.....11111111.....11111111.....11111111.....";
        QTest::newRow("keys apart by one")
            << "2002" << 20 << 48000 << "22222222.....00000000.....00000000.....22222222.";
        // The pause takes whole packets: two of 40 ms would fall short of 100 ms, so three go by.
        QTest::newRow("packets of 40 ms") << "##" << 40 << 48000 << "####...####..";
        QTest::newRow("events at 8 kHz") << "*" << 20 << 8000 << "********..";
        QTest::newRow("no format agreed") << "1" << 20 << 0 << "......";
    }
    void sendsTonesInPlaceOfAudio()
    {
        QFETCH(QString, tones);
        QFETCH(int, packetMs);
        QFETCH(int, eventRate);
        QFETCH(QString, sent);
        ToneSender sender;
        if (eventRate > 0)
            sender.setFormat(101, eventRate);
        sender.queue(tones);
        const quint32 samples = quint32(48 * packetMs);
        // Durations count in the event clock, not the audio clock: 20 ms are 160 steps at 8 kHz
        // but 960 at 48 kHz.
        const quint32 eventSamples = quint32(eventRate / 1000 * packetMs);
        QString told;
        std::optional<quint32> start;
        quint32 covered = 0;
        // The expected string also sets how many audio packets are offered, one for each
        // character.
        for (qsizetype i = 0; i < sent.size(); ++i) {
            // The timestamps wrap along the way.
            const quint32 timestamp = 4294960000u + quint32(i) * samples;
            const auto out = sender.take(timestamp, samples, 48000);
            if (!out) {
                // Audio may go through again only after an end packet has cleared start.
                QVERIFY2(!start, "a tone stopped without its end");
                told += u'.';
                continue;
            }
            told += toneOfEvent(out->event.event);
            QCOMPARE(out->payloadType, 101);
            QCOMPARE(out->event.volume, 10);
            // Every packet of a tone carries its start and its length up to the end of that packet;
            // the first is marked, the last ends it and goes out three times.
            QCOMPARE(out->marker, !start.has_value());
            // The audio timestamp is converted to the event clock once, at the first packet, and
            // then held. At 8 kHz 4294960000 becomes 715826666; the product needs 64 bits.
            if (!start)
                start = quint32(quint64(timestamp) * quint64(eventRate) / 48000);
            QCOMPARE(out->timestamp, *start);
            covered += eventSamples;
            QCOMPARE(out->event.duration, quint16(covered));
            QCOMPARE(out->copies, out->event.end ? 3 : 1);
            if (out->event.end) {
                // At 48 kHz eight packets cover 7680 steps, and 7680 * 1000 / 48000 is 160 ms.
                // With no format agreed no tone packet comes out, so the division by a zero rate
                // isn't reached.
                QCOMPARE(int(covered * 1000 / quint32(eventRate)), 160);
                start.reset();
                covered = 0;
            }
        }
        QCOMPARE(told, sent);
    }

    void tonesQueuedLaterWaitForThePause()
    {
        ToneSender sender;
        sender.setFormat(101, 48000);
        // No packet goes out for "x", which isn't a key: the expected string shows the 5 followed
        // directly by its pause.
        sender.queue(QStringLiteral("5x"));
        QVERIFY(sender.hasQueued());
        QString told;
        quint32 timestamp = 0;
        // Time moves on by one packet whether a tone or audio went out, as it does in a running
        // call.
        auto step = [&] {
            const auto out = sender.take(timestamp, 960, 48000);
            timestamp += 960;
            told += out ? toneOfEvent(out->event.event) : QStringLiteral(".");
        };
        for (int i = 0; i < 10; ++i)
            step();
        // A tone asked for in the pause after another begins once the pause is over...
        sender.queue(QStringLiteral("6"));
        for (int i = 0; i < 12; ++i)
            step();
        // ...and tones not yet begun can be dropped: the one sounding ends as it would.
        sender.queue(QStringLiteral("78"));
        for (int i = 0; i < 6; ++i)
            step();
        sender.clearQueue();
        // The 7 is two packets in at this point, so a sounding tone doesn't count as queued. Its
        // other six packets still follow, and the 8 is never sent.
        QVERIFY(!sender.hasQueued());
        for (int i = 0; i < 10; ++i)
            step();
        QCOMPARE(told,
                 QStringLiteral("55555555..") + QStringLiteral("...66666666.") + QStringLiteral("....77")
                     + QStringLiteral("777777...."));
    }

    void namesTones_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("tone");
        QTest::newRow("0") << 0 << "0";
        QTest::newRow("9") << 9 << "9";
        QTest::newRow("*") << 10 << "*";
        QTest::newRow("#") << 11 << "#";
        QTest::newRow("A") << 12 << "A";
        QTest::newRow("D") << 15 << "D";
        // Event 16 has no key character, so its name is empty and the way back is skipped: front()
        // needs a non-empty string.
        QTest::newRow("flash") << 16 << "";
    }
    void namesTones()
    {
        QFETCH(int, event);
        QFETCH(QString, tone);
        QCOMPARE(toneOfEvent(event), tone);
        if (!tone.isEmpty()) {
            QCOMPARE(eventOfTone(tone.front()), event);
            // Lower-case letters count as keys too: "a" gives 12 like "A". Digits, * and # are
            // unchanged by toLower().
            QCOMPARE(eventOfTone(tone.front().toLower()), event);
        }
    }

    void refusesOtherCharacters()
    {
        // "E" comes right after the last letter key, D, and marks the upper edge of the range.
        for (QChar c : QStringLiteral("xE,+ @"))
            QCOMPARE(eventOfTone(c), -1);
    }
};

QTEST_GUILESS_MAIN(TestTelephoneEvent)
#include "test_telephone_event.moc"
