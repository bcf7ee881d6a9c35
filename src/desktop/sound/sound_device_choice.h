#pragma once
// What the sound-device choice shows: the devices read afresh each time it opens (a spinner
// meanwhile, a failure text when they cannot be read), and for each select the stored device when it
// is among the options, else the system default (an empty value). A choice is stored in the desktop
// preferences; the empty value stores none.

#include "core/task_guard.h"
#include "desktop/sound/sound_devices.h"

#include <QObject>
#include <QVariantList>

#include <memory>
#include <optional>

namespace vq {

class DesktopPreferencesController;
struct DesktopPreferences;

class SoundDeviceChoiceModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // [{"value": id, "label": label (may be empty)}], devices with an empty id left out.
    Q_PROPERTY(QVariantList microphones READ microphones NOTIFY changed)
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY changed)
    // The value each select shows.
    Q_PROPERTY(QString microphone READ microphone NOTIFY changed)
    Q_PROPERTY(QString speaker READ speaker NOTIFY changed)
public:
    SoundDeviceChoiceModel(std::shared_ptr<SoundDevices> devices,
                           std::shared_ptr<DesktopPreferencesController> preferences, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    QVariantList microphones() const { return options(AudioDeviceKind::input); }
    QVariantList speakers() const { return options(AudioDeviceKind::output); }
    QString microphone() const;
    QString speaker() const;

    // Reads the devices again.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void chooseMicrophone(const QString &value);
    Q_INVOKABLE void chooseSpeaker(const QString &value);

Q_SIGNALS:
    void changed();

private:
    Task<> read();
    QVariantList options(AudioDeviceKind kind) const;
    QString shown(AudioDeviceKind kind, const std::optional<QString> &stored) const;
    // Stores the value (none when empty) as that device of the preferences.
    void choose(std::optional<QString> DesktopPreferences::*device, const QString &value, const char *what);

    std::shared_ptr<SoundDevices> m_devices;
    std::shared_ptr<DesktopPreferencesController> m_preferences;
    QList<AudioDevice> m_list;
    bool m_loading = false;
    bool m_failed = false;
    TaskGuard m_tasks;
};

extern const Provider<SoundDeviceChoiceModel> soundDeviceChoiceProvider;

} // namespace vq
