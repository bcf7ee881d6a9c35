/*
 * The provider builds an AudioDeviceChoice whose two getters still return empty ids.
 */
#include "features/phone/audio_device_choice.h"

namespace vq {

const Provider<AudioDeviceChoice> audioDeviceChoiceProvider{
    "audioDeviceChoiceProvider", [](Scope &) { return std::make_shared<AudioDeviceChoice>(); }};

} // namespace vq
