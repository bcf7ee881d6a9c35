#pragma once
// Hearing tones as a person on the other end does: the received stream played out the way a browser
// plays it (decoded audio and the tones that telephone-events stand for, laid out on the stream's own
// timeline, and where nothing arrived for a stretch of it the last sound going on, as a receiver
// conceals a gap), and the tones picked out of that sound by their two frequencies. It hears what was
// sent, not the events: two tones sent too close together, with no audio between them, run into one.

#include "features/phone/media/telephone_event.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vq::media {

// The key whose two frequencies (one of the low group, one of the high) carry most of the sound of
// one block of samples; none for speech, music, one frequency alone, or near silence.
std::optional<QChar> keyInBlock(const float *samples, std::size_t count, int sampleRate);

// The samples of a key's tone at a level of -volume dBm0 for each frequency, from `offset` samples
// after the tone began (so that pieces of one tone join without a jump).
void writeTone(int event, int volume, quint64 offset, float *out, std::size_t count, int sampleRate);

// Picks tones out of a stream of samples, a block of 20 ms at a time: a tone begins when the same key
// is heard in two blocks running and ends after two blocks without it.
class ToneDetector {
public:
    explicit ToneDetector(int sampleRate);
    // Takes the next samples; the keys whose tones began in them, in order.
    QString take(const float *samples, std::size_t count);

private:
    void block();

    int m_sampleRate;
    std::vector<float> m_block;
    std::optional<QChar> m_key; // the tone being heard
    std::optional<QChar> m_candidate; // a key heard in the last block only
    int m_misses = 0;
    QString m_began;
};

// A receiver's playout of one RTP stream: audio and telephone-events in the order the jitter buffer
// hands them on, at the audio's clock rate (which the events are assumed to share).
class TonePlayout {
public:
    using Output = std::function<void(const float *samples, std::size_t count)>;
    TonePlayout(int sampleRate, Output output);

    // Decoded audio that begins at an RTP timestamp (more of the same packet continues where the last
    // piece of it ended).
    void audio(quint32 timestamp, const float *samples, std::size_t count);
    // A telephone-event packet: its tone is played from the event's start up to its length so far.
    void event(quint32 timestamp, const TelephoneEvent &event);

    // The longest gap that is concealed; a longer one (a hold, say) is concealed that long, then
    // silent for a while, and the timeline starts afresh at the next packet.
    static constexpr int maxConcealMs = 1000;
    static constexpr int silenceAfterMs = 200;

private:
    // Plays up to `until` (a position on the timeline); false when that was too far ahead to conceal
    // (then the timeline must start afresh).
    bool reach(qint64 until);
    // Plays up to the packet's timestamp, or starts the timeline afresh there.
    void placeAt(quint32 timestamp);
    void play(const float *samples, std::size_t count);
    qint64 position(quint32 timestamp) const;

    int m_sampleRate;
    Output m_output;
    bool m_started = false;
    quint32 m_origin = 0; // the timestamp of position 0
    qint64 m_played = 0; // the timeline up to here has been played
    std::vector<float> m_last; // the last 20 ms played, which a gap repeats
    std::size_t m_lastAt = 0; // where the repeat goes on in it
};

} // namespace vq::media
