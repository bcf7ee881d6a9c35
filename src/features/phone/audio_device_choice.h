#pragma once
// The microphone and speaker that calls use, as ids of the media engine's devices
// (features/phone/media/audio_devices.h); empty means the system's own. Each call reads the choice
// when its media starts. The desktop binds it to the devices chosen in its preferences; unbound,
// calls use the system's devices.

#include "core/scope/scope.h"

#include <QString>

#include <functional>

namespace vq {

struct AudioDeviceChoice {
    std::function<QString()> microphone = [] { return QString(); };
    std::function<QString()> speaker = [] { return QString(); };
};

extern const Provider<AudioDeviceChoice> audioDeviceChoiceProvider;

} // namespace vq
