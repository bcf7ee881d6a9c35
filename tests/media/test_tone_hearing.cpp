// Hearing tones in sound: which blocks of samples carry a key, how blocks become tones that begin once
// each, and how a receiver's playout lays audio and telephone-events out on one timeline, filling a
// gap with the last sound as a browser does (so tones with no audio between them run into one).

#include "features/phone/media/tone_hearing.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace vq::media;

namespace {

constexpr int kRate = 48000;
constexpr std::size_t kBlock = kRate / 50;

std::vector<float> sine(double frequency, double amplitude, std::size_t count, std::size_t offset = 0)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(offset + i) / kRate));
    return out;
}

std::vector<float> tone(QChar key, std::size_t count, int volume = 10)
{
    std::vector<float> out(count);
    writeTone(eventOfTone(key), volume, 0, out.data(), count, kRate);
    return out;
}

// Sound described as pieces "<what>:<ms>": a key, "." for a voice-like 440 Hz sine, "_" for silence.
std::vector<float> sound(const QString &description)
{
    std::vector<float> out;
    for (const QString &piece : description.split(u',')) {
        const QChar what = piece.front();
        const std::size_t count = std::size_t(piece.mid(2).toInt()) * kRate / 1000;
        std::vector<float> part;
        if (what == u'.')
            part = sine(440, 0.2, count, out.size());
        else if (what == u'_')
            part.assign(count, 0.0f);
        else
            part = tone(what, count);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace

class TestToneHearing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsTheKeyOfABlock_data()
    {
        QTest::addColumn<QString>("key"); // empty: none
        QTest::addColumn<int>(
            "kind"); // 0: the key's tone, 1: one frequency, 2: two low ones, 3: voice, 4: noise, 5: quiet
        QTest::addColumn<int>("volume");
        for (QChar key : QStringLiteral("0123456789*#ABCD"))
            QTest::addRow("key %c", key.toLatin1()) << QString(key) << 0 << 10;
        QTest::newRow("a soft tone") << "5" << 0 << 30;
        QTest::newRow("below hearing") << "" << 0 << 50;
        QTest::newRow("one frequency of a key") << "" << 1 << 10;
        QTest::newRow("two frequencies of the low group") << "" << 2 << 10;
        QTest::newRow("a voice-like sine") << "" << 3 << 10;
        QTest::newRow("noise") << "" << 4 << 10;
        QTest::newRow("silence") << "" << 5 << 10;
    }
    void findsTheKeyOfABlock()
    {
        QFETCH(QString, key);
        QFETCH(int, kind);
        QFETCH(int, volume);
        std::vector<float> block;
        switch (kind) {
        case 0:
            block = tone(key.isEmpty() ? u'5' : key.front(), kBlock, volume);
            break;
        case 1:
            block = sine(697, 0.3, kBlock);
            break;
        case 2: {
            block = sine(697, 0.2, kBlock);
            const auto other = sine(852, 0.2, kBlock);
            for (std::size_t i = 0; i < kBlock; ++i)
                block[i] += other[i];
            break;
        }
        case 3:
            block = sine(440, 0.2, kBlock);
            break;
        case 4: {
            std::mt19937 random(7);
            std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
            for (std::size_t i = 0; i < kBlock; ++i)
                block.push_back(uniform(random));
            break;
        }
        default:
            block.assign(kBlock, 0.0f);
        }
        const auto found = keyInBlock(block.data(), block.size(), kRate);
        QCOMPARE(found ? QString(*found) : QString(), key);
    }

    void picksTonesOutOfSound_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("heard");
        QTest::newRow("one tone") << ".:100,1:160,.:200"
                                  << "1";
        QTest::newRow("same key twice with a voice between") << ".:100,1:160,.:100,1:160,.:200"
                                                             << "11";
        QTest::newRow("same key twice with silence between") << "1:160,_:100,1:160,_:100"
                                                             << "11";
        QTest::newRow("one long tone") << ".:60,1:420,.:100"
                                       << "1";
        QTest::newRow("a pause too short to part them") << "1:160,_:20,1:160,_:100"
                                                        << "1";
        QTest::newRow("keys one after the other") << "1:160,#:160,1:160,_:100"
                                                  << "1#1";
        QTest::newRow("2002") << "2:160,.:100,0:160,.:100,0:160,.:100,2:160,.:100"
                              << "2002";
        QTest::newRow("too short to be a key") << ".:100,5:30,.:100"
                                               << "";
        QTest::newRow("voice only") << ".:500"
                                    << "";
    }
    void picksTonesOutOfSound()
    {
        QFETCH(QString, sound);
        QFETCH(QString, heard);
        const std::vector<float> samples = ::sound(sound);
        // In pieces of odd sizes, as decoded audio arrives.
        ToneDetector detector(kRate);
        QString told;
        for (std::size_t at = 0; at < samples.size(); at += 700)
            told += detector.take(samples.data() + at, std::min<std::size_t>(700, samples.size() - at));
        QCOMPARE(told, heard);
    }

    void playsOutAsABrowserDoes_data()
    {
        // The packets of a stream, 20 ms each: "." audio, a key a packet of that key's event (its
        // length so far), "E" the end of that event sent three times in its last packet's place,
        // "-" a packet that never came, "=" two seconds with nothing on the wire (timestamps jump by it).
        QTest::addColumn<QString>("packets");
        QTest::addColumn<QString>("heard");
        QTest::newRow("as a browser sends 11") << ".....1111111E.....1111111E....."
                                               << "11";
        QTest::newRow("as a browser sends 2002") << ".....2222222E.....0000000E.....0000000E.....2222222E....."
                                                 << "2002";
        QTest::newRow("no audio between two tones") << ".....1111111E-----1111111E....."
                                                    << "1";
        QTest::newRow("no audio between different keys") << ".....1111111E-----#######E....."
                                                         << "1#";
        QTest::newRow("a lost audio packet") << "....-....1111111E..-..1111111E....."
                                             << "11";
        QTest::newRow("too long a silence starts afresh") << ".....1111111E=1111111E....."
                                                          << "11";
    }
    void playsOutAsABrowserDoes()
    {
        QFETCH(QString, packets);
        QFETCH(QString, heard);
        ToneDetector detector(kRate);
        QString told;
        quint64 played = 0;
        TonePlayout playout(kRate, [&](const float *samples, std::size_t count) {
            told += detector.take(samples, count);
            played += count;
        });
        // Timestamps that wrap along the way.
        quint32 timestamp = 4294900000u;
        quint32 eventStart = 0;
        quint16 eventLength = 0;
        QChar eventKey;
        for (QChar packet : packets) {
            if (packet == u'=') {
                timestamp += quint32(2 * kRate);
                continue;
            }
            if (packet == u'.') {
                const auto voice = sine(440, 0.2, kBlock, timestamp);
                playout.audio(timestamp, voice.data(), voice.size());
            } else if (packet != u'-') {
                const bool end = packet == u'E';
                const QChar key = end ? eventKey : packet;
                if (key != eventKey || eventLength == 0) {
                    eventKey = key;
                    eventStart = timestamp;
                    eventLength = 0;
                }
                eventLength += quint16(kBlock);
                const TelephoneEvent event{eventOfTone(key), end, 10, eventLength};
                for (int copy = 0; copy < (end ? 3 : 1); ++copy)
                    playout.event(eventStart, event);
                if (end)
                    eventLength = 0;
            }
            timestamp += quint32(kBlock);
        }
        // Flush the detector with a little more audio.
        const std::vector<float> after(kBlock * 5, 0.0f);
        playout.audio(timestamp, after.data(), after.size());
        QCOMPARE(told, heard);
        QVERIFY(played > 0);
    }

    void lateAndRepeatedPacketsPlayOnce()
    {
        quint64 played = 0;
        TonePlayout playout(kRate, [&](const float *, std::size_t count) { played += count; });
        const auto voice = sine(440, 0.2, kBlock);
        playout.audio(1000, voice.data(), voice.size());
        playout.audio(1000 + kBlock, voice.data(), voice.size());
        playout.audio(1000, voice.data(), voice.size()); // late: already played
        playout.event(1000 + 2 * kBlock, {1, false, 10, quint16(kBlock)});
        playout.event(1000 + 2 * kBlock, {1, false, 10, quint16(kBlock)}); // the same again
        playout.event(1000 + 2 * kBlock, {1, true, 10, quint16(2 * kBlock)}); // one more packet's length
        QCOMPARE(played, quint64(4 * kBlock));
        // A gap is filled up to the next packet.
        playout.audio(1000 + 6 * kBlock, voice.data(), voice.size());
        QCOMPARE(played, quint64(7 * kBlock));
    }
};

QTEST_GUILESS_MAIN(TestToneHearing)
#include "test_tone_hearing.moc"
