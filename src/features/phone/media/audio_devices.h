#pragma once
// The microphones and speakers the media engine can use, as GStreamer's device monitor sees them. A
// device's id is stable while it stays connected and across restarts (the element's own device name,
// such as a PulseAudio sink name), so the preferences keep it as it is.

#include <QList>
#include <QString>

namespace vq::media {

enum class AudioDeviceKind { input, output };

struct AudioDevice {
    QString id;
    // Its display name; may be empty.
    QString label;
    AudioDeviceKind kind = AudioDeviceKind::output;

    friend bool operator==(const AudioDevice &, const AudioDevice &) = default;
};

// Audio inputs and outputs connected now, in the monitor's order; cameras and other devices are left
// out. Empty when GStreamer cannot start. Loads the media engine (media_engine.h). UI thread.
QList<AudioDevice> listAudioDevices();

} // namespace vq::media
