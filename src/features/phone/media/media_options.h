#pragma once
// How one media session is wired to the machine: which audio endpoints it uses and which local
// addresses ICE may gather from.

#include <QString>

namespace vq::media {

enum class AudioEndpoints {
    // The system's default microphone and speaker (PulseAudio/PipeWire here).
    System,
    // A generated tone as microphone and a clocked null sink as speaker: for tests and machines
    // without sound.
    Test,
};

// Where this side's camera pictures come from.
enum class CameraSource {
    // The first camera the system's device monitor lists (none here: no camera opens).
    System,
    // A generated moving test pattern: for tests.
    Test,
    // No camera at all.
    None,
};

struct MediaOptions {
    AudioEndpoints audio = AudioEndpoints::System;
    // Frequency of the generated tone when audio is Test (lets a test tell both sides apart).
    double testToneHz = 440.0;
    // The microphone and speaker (device ids of audio_devices.h) when the audio is System; empty, or
    // a device no longer connected, means the system's default.
    QString microphone;
    QString speaker;
    // A silent session sends nothing audible and plays nothing (the person being added to a
    // conference): it starts muted and its playback stays muted.
    bool silent = false;
    // Loopback interfaces are never used for candidates. Tests that must stay on 127.0.0.1 set this:
    // the session then gathers from the loopback address only.
    bool loopbackOnlyForTests = false;
    CameraSource camera = CameraSource::System;
    // The other side's sound is listened to as a person hears it, instead of played: telephone-events
    // become the tones they stand for on the stream's timeline, a gap is filled as a browser fills it,
    // and the tones heard are reported (MediaSession::toneHeard). For a test peer that must hear what
    // a browser would.
    bool hearTones = false;
};

} // namespace vq::media
