#pragma once
// The microphones and speakers as GStreamer's device monitor sees them (audio_devices.h of the media
// area tells what a device and its id are), and the element that plays or records through one of them.

#include "features/phone/media/audio_devices.h"

#include <QList>
#include <QString>

typedef struct _GstElement GstElement;

namespace vq::media::engine {

// Audio inputs and outputs connected now, in the monitor's order; cameras and other devices are left
// out. Empty when GStreamer cannot start.
QList<AudioDevice> listAudioDevices();

// A new element recording from (input) or playing into (output) the device with that id, or null when no such
// device is connected: the session then uses the system's default device. Only devices the monitor
// lists are ever made, whatever the id says.
GstElement *makeAudioDeviceElement(const QString &id, AudioDeviceKind kind);

} // namespace vq::media::engine
