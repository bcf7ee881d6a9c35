// Telephone-events read out of received RTP: well-formed packets of every header shape, packets
// that run past their end, which must be refused without reading beyond them, and how repeated,
// lost and late packets become key presses.

#include "features/phone/media/telephone_event.h"

#include <QTest>

using namespace vq::media;

namespace {

// version 2, payload type 101, sequence 7, timestamp 0x01020304, SSRC 0xAABBCCDD
QByteArray header(quint8 first = 0x80)
{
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
        QTest::newRow("two contributing sources") << header(0x82) + QByteArray(8, '\0') + kEvent << 11;
        QTest::newRow("header extension") << header(0x90) + QByteArray::fromHex("bede0001") + QByteArray(4, '\1') + kEvent
                                          << 11;
        QTest::newRow("padding") << header(0xa0) + kEvent + QByteArray::fromHex("000003") << 11;
        QTest::newRow("payload too short") << header() + kEvent.left(3) << -1;
        QTest::newRow("padding eats the payload") << header(0xa0) + kEvent.left(2) + QByteArray::fromHex("0003") << -1;
        QTest::newRow("contributing sources past the end") << header(0x8f) + kEvent << -2;
        QTest::newRow("extension past the end") << header(0x90) + QByteArray::fromHex("bede00ff") + kEvent << -2;
        QTest::newRow("extension header cut") << header(0x90) + QByteArray::fromHex("bede") << -2;
        QTest::newRow("padding longer than the packet") << header(0xa0) + kEvent + QByteArray::fromHex("ff") << -2;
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
        QTest::newRow("one press, end sent three times") << QStringList{"1:100:0", "1:100:0", "1:100:1", "1:100:1", "1:100:1"}
                                                         << "b----e----";
        QTest::newRow("same key twice") << QStringList{"1:100:0", "1:100:1", "1:900:0", "1:900:1"} << "b--eb--e";
        QTest::newRow("end of the first lost") << QStringList{"1:100:0", "1:900:0", "1:900:1"} << "b-b--e";
        QTest::newRow("only an end packet arrived") << QStringList{"1:100:1"} << "be";
        QTest::newRow("late packet of the event before") << QStringList{"1:900:0", "1:100:1", "1:900:1"} << "b----e";
        QTest::newRow("timestamps wrap") << QStringList{"1:4294967000:1", "1:200:0"} << "beb-";
        QTest::newRow("a new source starts over") << QStringList{"1:900:1", "2:100:0"} << "beb-";
    }
    void followsEventsByTheirStart()
    {
        QFETCH(QStringList, packets);
        QFETCH(QString, steps);
        ToneTracker tracker;
        QString told;
        for (const QString &packet : packets) {
            const QStringList parts = packet.split(u':');
            RtpHeader header;
            header.ssrc = parts[0].toUInt();
            header.timestamp = parts[1].toUInt();
            TelephoneEvent event;
            event.end = parts[2] == u"1";
            const ToneTracker::Step step = tracker.take(header, event);
            told += step.began ? u'b' : u'-';
            told += step.ended ? u'e' : u'-';
        }
        QCOMPARE(told, steps);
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
        QTest::newRow("flash") << 16 << "";
    }
    void namesTones()
    {
        QFETCH(int, event);
        QFETCH(QString, tone);
        QCOMPARE(toneOfEvent(event), tone);
        if (!tone.isEmpty()) {
            QCOMPARE(eventOfTone(tone.front()), event);
            QCOMPARE(eventOfTone(tone.front().toLower()), event);
        }
    }

    void refusesOtherCharacters()
    {
        for (QChar c : QStringLiteral("xE,+ @"))
            QCOMPARE(eventOfTone(c), -1);
    }
};

QTEST_GUILESS_MAIN(TestTelephoneEvent)
#include "test_telephone_event.moc"
