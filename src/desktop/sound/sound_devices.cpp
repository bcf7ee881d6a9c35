/*
 * Lists the engine's audio devices and holds the chosen microphone and speaker ids, copied from
 * the preferences at construction and again on each stateChanged.
 */
#include "desktop/sound/sound_devices.h"

#include "desktop/preferences/desktop_preferences.h"

namespace vq {

Task<QList<AudioDevice>> WebRtcSoundDevices::list() { co_return media::listAudioDevices(); }

const Provider<SoundDevices> soundDevicesProvider{"soundDevicesProvider",
                                                  [](Scope &) { return std::make_shared<WebRtcSoundDevices>(); }};

SoundSelection::SoundSelection(std::shared_ptr<DesktopPreferencesController> preferences)
    : m_preferences(std::move(preferences))
{
    connect(m_preferences.get(), &DesktopPreferencesController::stateChanged, this, &SoundSelection::follow);
    // The signal reports only later changes, so the choice already stored is taken here.
    follow();
}

void SoundSelection::follow()
{
    const DesktopPreferences &state = m_preferences->state();
    // An unset id is skipped: after "a" is cleared, microphone() still returns "a".
    if (state.microphoneId)
        m_microphone = *state.microphoneId;
    if (state.speakerId)
        m_speaker = *state.speakerId;
}

const Provider<SoundSelection> soundSelectionProvider{
    "soundSelectionProvider",
    [](Scope &scope) { return std::make_shared<SoundSelection>(scope.share(desktopPreferencesProvider)); }};

} // namespace vq
