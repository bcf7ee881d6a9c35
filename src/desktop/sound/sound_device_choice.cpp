/*
 * Turns the engine's device list and the stored preferences into what the microphone and speaker
 * selects show, and writes choices back. reload() runs read() detached; it replaces m_list and
 * emits changed before and after, so bound properties are evaluated again. A choice goes only into
 * the preferences and never touches the model's own state: the selects follow when stateChanged
 * comes back, forwarded as changed by the constructor.
 */
#include "desktop/sound/sound_device_choice.h"

#include "core/detached_task.h"
#include "desktop/preferences/desktop_preferences.h"

#include <QVariantMap>

#include <exception>

namespace vq {

SoundDeviceChoiceModel::SoundDeviceChoiceModel(std::shared_ptr<SoundDevices> devices,
                                               std::shared_ptr<DesktopPreferencesController> preferences,
                                               QObject *parent)
    : QObject(parent)
    , m_devices(std::move(devices))
    , m_preferences(std::move(preferences))
{
    connect(m_preferences.get(), &DesktopPreferencesController::stateChanged, this, &SoundDeviceChoiceModel::changed);
}

void SoundDeviceChoiceModel::reload() { runDetached(read(), "Reading the sound devices"); }

Task<> SoundDeviceChoiceModel::read()
{
    // m_list stays filled during a reload, so the earlier options remain until the new list
    // replaces them or the read fails.
    m_loading = true;
    m_failed = false;
    Q_EMIT changed();
    try {
        QList<AudioDevice> list = co_await m_tasks(m_devices->list());
        m_list = std::move(list);
    } catch (const std::exception &e) {
        qWarning("The sound devices could not be read: %s", e.what());
        // With no list both selects fall back to the empty value, while the stored ids stay
        // untouched in the preferences.
        m_list.clear();
        m_failed = true;
    }
    m_loading = false;
    Q_EMIT changed();
}

QVariantList SoundDeviceChoiceModel::options(AudioDeviceKind kind) const
{
    QVariantList options;
    for (const AudioDevice &device : m_list) {
        // The empty value already means the system default, so a device with an empty id could not
        // be told apart from it.
        if (device.kind == kind && !device.id.isEmpty())
            options.append(QVariantMap{{QStringLiteral("value"), device.id}, {QStringLiteral("label"), device.label}});
    }
    return options;
}

QString SoundDeviceChoiceModel::shown(AudioDeviceKind kind, const std::optional<QString> &stored) const
{
    if (!stored)
        return {};
    // A stored "usb-1" missing from the list gives the empty value, but the preference is kept, so
    // it shows again once a later reload lists that device.
    for (const AudioDevice &device : m_list) {
        if (device.kind == kind && !device.id.isEmpty() && device.id == *stored)
            return *stored;
    }
    return {};
}

QString SoundDeviceChoiceModel::microphone() const
{
    return shown(AudioDeviceKind::input, m_preferences->state().microphoneId);
}

QString SoundDeviceChoiceModel::speaker() const
{
    return shown(AudioDeviceKind::output, m_preferences->state().speakerId);
}

void SoundDeviceChoiceModel::chooseMicrophone(const QString &value)
{
    choose(&DesktopPreferences::microphoneId, value, "Choosing the microphone");
}

void SoundDeviceChoiceModel::chooseSpeaker(const QString &value)
{
    choose(&DesktopPreferences::speakerId, value, "Choosing the speaker");
}

void SoundDeviceChoiceModel::choose(std::optional<QString> DesktopPreferences::*device, const QString &value,
                                    const char *what)
{
    std::optional<QString> id;
    if (!value.isEmpty())
        id = value;
    // Captures by value, so the change does not depend on this call's locals. Copying old first
    // keeps every other preference as it was.
    DesktopPreferencesChange change = [device, id](const DesktopPreferences &old) {
        DesktopPreferences next = old;
        next.*device = id;
        return next;
    };
    runDetached(m_preferences->update(std::move(change)), what);
}

const Provider<SoundDeviceChoiceModel> soundDeviceChoiceProvider{"soundDeviceChoiceProvider", [](Scope &scope) {
                                                                     return std::make_shared<SoundDeviceChoiceModel>(
                                                                         scope.share(soundDevicesProvider),
                                                                         scope.share(desktopPreferencesProvider));
                                                                 }};

} // namespace vq
