#pragma once
// The microphones and speakers the user can choose for calls, and the choice applied to the media
// engine. The list comes from the engine's device monitor; the choice lives in the desktop
// preferences, and every call after a choice uses that device.

#include "core/scope/scope.h"
#include "core/task.h"
#include "features/phone/media/audio_devices.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace vq {

class DesktopPreferencesController;

using AudioDevice = media::AudioDevice;
using AudioDeviceKind = media::AudioDeviceKind;

class SoundDevices {
public:
    virtual ~SoundDevices() = default;
    // The audio inputs and outputs known to the media engine, in its order.
    virtual Task<QList<AudioDevice>> list() = 0;
};

// The media engine's own list (GStreamer's device monitor).
class WebRtcSoundDevices final : public SoundDevices {
public:
    Task<QList<AudioDevice>> list() override;
};

extern const Provider<SoundDevices> soundDevicesProvider;

// The devices the engine is told to use, following the preferences: a chosen device is applied when
// it changes; going back to the system default applies nothing, so the engine keeps the device it
// has until the program starts again (and then uses the system's).
class SoundSelection final : public QObject {
    Q_OBJECT
public:
    explicit SoundSelection(std::shared_ptr<DesktopPreferencesController> preferences);
    // Empty: the system's device.
    QString microphone() const { return m_microphone; }
    QString speaker() const { return m_speaker; }

private:
    void follow();

    std::shared_ptr<DesktopPreferencesController> m_preferences;
    QString m_microphone;
    QString m_speaker;
};

extern const Provider<SoundSelection> soundSelectionProvider;

} // namespace vq
