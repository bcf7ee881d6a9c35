#include "features/phone/media/tone_hearing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vq::media {

namespace {

constexpr std::array<double, 4> kLow{697, 770, 852, 941};
constexpr std::array<double, 4> kHigh{1209, 1336, 1477, 1633};
constexpr const char16_t *kKeys[4] = {u"123A", u"456B", u"789C", u"*0#D"};

// Below this mean square (-50 dBFS) a block is taken as silence.
constexpr double kSilence = 1e-5;
// The strongest frequency of a group must stand 6 dB above the next of its group, the two groups lie
// within 8 dB of each other, and together they hold at least half the block's sound.
constexpr double kAboveNext = 4.0;
constexpr double kTwist = 6.3;
constexpr double kPurity = 0.5;
// 0 dBm0 as the amplitude of a sine in samples of full scale 1.
constexpr double kZeroDbm0 = 0.7;

// The squared amplitude of one frequency in the block (Goertzel).
double power(const float *samples, std::size_t count, double frequency, int sampleRate)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double next = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = next;
    }
    const double magnitude =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return 4.0 * magnitude / (double(count) * double(count));
}

// The strongest frequency of a group, when it stands clear of the others: its index and power.
std::optional<std::pair<int, double>> strongest(const float *samples, std::size_t count, int sampleRate,
                                                const std::array<double, 4> &group)
{
    std::array<double, 4> powers{};
    for (std::size_t i = 0; i < group.size(); ++i)
        powers[i] = power(samples, count, group[i], sampleRate);
    const auto top = std::max_element(powers.begin(), powers.end());
    for (auto it = powers.begin(); it != powers.end(); ++it) {
        if (it != top && *it * kAboveNext > *top)
            return std::nullopt;
    }
    return std::pair{int(top - powers.begin()), *top};
}

std::optional<std::pair<double, double>> frequenciesOf(int event)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (eventOfTone(QChar(kKeys[row][column])) == event)
                return std::pair{kLow[row], kHigh[column]};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QChar> keyInBlock(const float *samples, std::size_t count, int sampleRate)
{
    if (!samples || count == 0 || sampleRate <= 0)
        return std::nullopt;
    double energy = 0;
    for (std::size_t i = 0; i < count; ++i)
        energy += double(samples[i]) * samples[i];
    const double meanSquare = energy / double(count);
    if (meanSquare < kSilence)
        return std::nullopt;
    const auto low = strongest(samples, count, sampleRate, kLow);
    const auto high = strongest(samples, count, sampleRate, kHigh);
    if (!low || !high)
        return std::nullopt;
    if (low->second > high->second * kTwist || high->second > low->second * kTwist)
        return std::nullopt;
    // A sine of squared amplitude p carries a mean square of p / 2.
    if ((low->second + high->second) / 2.0 < kPurity * meanSquare)
        return std::nullopt;
    return QChar(kKeys[low->first][high->first]);
}

void writeTone(int event, int volume, quint64 offset, float *out, std::size_t count, int sampleRate)
{
    const auto frequencies = frequenciesOf(event);
    if (!frequencies || sampleRate <= 0) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    const double amplitude = kZeroDbm0 * std::pow(10.0, -std::clamp(volume, 0, 63) / 20.0);
    const double low = 2.0 * std::numbers::pi * frequencies->first / sampleRate;
    const double high = 2.0 * std::numbers::pi * frequencies->second / sampleRate;
    for (std::size_t i = 0; i < count; ++i) {
        const double n = double(offset + i);
        out[i] = float(amplitude * (std::sin(low * n) + std::sin(high * n)));
    }
}

ToneDetector::ToneDetector(int sampleRate)
    : m_sampleRate(sampleRate)
{
    m_block.reserve(std::size_t(qMax(sampleRate / 50, 1)));
}

QString ToneDetector::take(const float *samples, std::size_t count)
{
    const std::size_t blockSize = std::size_t(qMax(m_sampleRate / 50, 1));
    for (std::size_t i = 0; i < count;) {
        const std::size_t n = std::min(count - i, blockSize - m_block.size());
        m_block.insert(m_block.end(), samples + i, samples + i + n);
        i += n;
        if (m_block.size() == blockSize) {
            block();
            m_block.clear();
        }
    }
    return std::exchange(m_began, QString());
}

void ToneDetector::block()
{
    const std::optional<QChar> key = keyInBlock(m_block.data(), m_block.size(), m_sampleRate);
    if (m_key) {
        if (key == m_key) {
            m_misses = 0;
            return;
        }
        if (++m_misses < 2)
            return;
        m_key.reset();
        m_misses = 0;
    }
    if (key && key == m_candidate) {
        m_key = key;
        m_began += *key;
        m_candidate.reset();
        return;
    }
    m_candidate = key;
}

TonePlayout::TonePlayout(int sampleRate, Output output)
    : m_sampleRate(sampleRate)
    , m_output(std::move(output))
{
}

qint64 TonePlayout::position(quint32 timestamp) const
{
    // Relative to the end of what was played, so that the timestamps may wrap.
    const quint32 playedAt = m_origin + quint32(quint64(m_played));
    return m_played + qint32(timestamp - playedAt);
}

void TonePlayout::play(const float *samples, std::size_t count)
{
    if (count == 0)
        return;
    m_output(samples, count);
    m_played += qint64(count);
    const std::size_t keep = std::size_t(qMax(m_sampleRate / 50, 1));
    m_last.insert(m_last.end(), samples, samples + count);
    if (m_last.size() > keep)
        m_last.erase(m_last.begin(), m_last.end() - qsizetype(keep));
    m_lastAt = 0;
}

bool TonePlayout::reach(qint64 until)
{
    const qint64 gap = until - m_played;
    if (gap <= 0)
        return true;
    // The last sound goes on over the gap, as a receiver conceals packets that did not come; a longer
    // gap ends in silence, and the timeline starts afresh with the next packet.
    const qint64 longest = qint64(maxConcealMs) * m_sampleRate / 1000;
    std::vector<float> fill(std::size_t(qMin(gap, longest)), 0.0f);
    if (!m_last.empty()) {
        for (float &sample : fill) {
            sample = m_last[m_lastAt];
            m_lastAt = (m_lastAt + 1) % m_last.size();
        }
    }
    if (gap > longest)
        fill.resize(fill.size() + std::size_t(silenceAfterMs) * std::size_t(m_sampleRate) / 1000, 0.0f);
    m_output(fill.data(), fill.size());
    m_played = until;
    return gap <= longest;
}

void TonePlayout::placeAt(quint32 timestamp)
{
    if (m_started) {
        // Every packet of an event carries the event's start, up to 1.4 s back at 48 kHz; a packet
        // much further back belongs to another timeline.
        const qint64 at = position(timestamp);
        if (at >= m_played - qint64(5) * m_sampleRate && reach(at))
            return;
    }
    m_started = true;
    m_origin = timestamp;
    m_played = 0;
}

void TonePlayout::audio(quint32 timestamp, const float *samples, std::size_t count)
{
    placeAt(timestamp);
    const qint64 late = m_played - position(timestamp);
    if (late >= qint64(count))
        return;
    const std::size_t skip = std::size_t(qMax<qint64>(late, 0));
    play(samples + skip, count - skip);
}

void TonePlayout::event(quint32 timestamp, const TelephoneEvent &event)
{
    placeAt(timestamp);
    const qint64 start = position(timestamp);
    const qint64 end = start + event.duration;
    if (end <= m_played)
        return;
    const qint64 from = qMax(start, m_played);
    std::vector<float> tone(std::size_t(end - from));
    writeTone(event.event, event.volume, quint64(from - start), tone.data(), tone.size(), m_sampleRate);
    play(tone.data(), tone.size());
}

} // namespace vq::media
