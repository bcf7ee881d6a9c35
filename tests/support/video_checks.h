#pragma once
// Checks of the video tests: whether a picture shows the test camera's pattern, and whether a count
// of decoded frames (or packets) goes on growing or has stopped. Counts are read by the caller's
// function, which may itself wait for a statistics reply.

#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QTest>

#include <functional>

namespace vq::test {

// The test pattern's colour bars move sideways and wrap, so two given points may fall on one bar:
// a picture counts when a row across its upper part holds at least three colours.
inline bool showsPattern(const QImage &picture)
{
    if (picture.isNull())
        return false;
    QSet<QRgb> colours;
    const int y = picture.height() / 4;
    for (int i = 0; i < 16; ++i)
        colours.insert(picture.pixel(picture.width() * i / 16, y));
    return colours.size() >= 3;
}

// Waits until the count grew by more than `by`.
inline bool countGrows(const std::function<quint64()> &count, quint64 by, int timeoutMs)
{
    const quint64 before = count();
    return QTest::qWaitFor([&] { return count() > before + by; }, timeoutMs);
}

// Waits for a second in which the count grew by two at most: what was in flight may still arrive.
inline bool countStops(const std::function<quint64()> &count, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            const quint64 before = count();
            QElapsedTimer second;
            second.start();
            (void)QTest::qWaitFor([&] { return second.hasExpired(1000); }, 2000);
            return count() <= before + 2;
        },
        timeoutMs);
}

// Pictures stop: first the sender's count of video it sent stops moving (nothing leaves it any
// more), then the receiver decodes what was still on its way and no more, while the sender sent
// nothing new. The receiver's count alone would also measure how far its decoder lags behind.
inline bool picturesStop(const std::function<quint64()> &sent, const std::function<quint64()> &decoded, int timeoutMs)
{
    quint64 before = 0;
    if (!countStops([&] { return before = sent(); }, timeoutMs)) {
        qWarning("the sender's video goes on: %llu", before);
        return false;
    }
    if (!countStops(decoded, timeoutMs)) {
        qWarning("the receiver goes on decoding: %llu", decoded());
        return false;
    }
    // A line that ended takes its figures with it and a statistics reply can lack them for a moment
    // (read as 0): the count can fall or be missing, never grow past a figure seen.
    const quint64 after = sent();
    if (before > 0 && after > before) {
        qWarning("the sender sent video again: %llu -> %llu", before, after);
        return false;
    }
    return true;
}

} // namespace vq::test
