#pragma once
// The microphones and speakers the media engine can use, as GStreamer's device monitor sees them, and
// the element that plays or records through one of them. A device's id is stable while it stays
// connected and across restarts (the element's own device name, such as a PulseAudio sink name), so
// the preferences keep it as it is.

#include <QList>
#include <QString>

typedef struct _GstElement GstElement;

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
// out. Empty when GStreamer cannot start.
QList<AudioDevice> listAudioDevices();

// A new element recording from (input) or playing into (output) the device with that id, or null when no such
// device is connected: the session then uses the system's default device. Only devices the monitor
// lists are ever made, whatever the id says.
GstElement *makeAudioDeviceElement(const QString &id, AudioDeviceKind kind);

} // namespace vq::media
