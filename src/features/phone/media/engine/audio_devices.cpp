#include "features/phone/media/engine/audio_devices.h"

#include "features/phone/media/engine/media_stack.h"

#include <gst/gst.h>

#include <functional>

namespace vq::media::engine {

namespace {

// The element's device name (PulseAudio, ALSA, WASAPI all have a "device" property), with the
// element's kind in front so that a sink and its monitor source never share an id; the display name
// for elements without one.
QString idOf(GstDevice *device)
{
    QString id;
    if (GstElement *element = gst_device_create_element(device, nullptr)) {
        gst_object_ref_sink(element);
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device")) {
            gchar *name = nullptr;
            g_object_get(element, "device", &name, nullptr);
            if (name && *name) {
                GstElementFactory *factory = gst_element_get_factory(element);
                id = QString::fromUtf8(factory ? GST_OBJECT_NAME(factory) : "device") + QLatin1Char(':')
                    + QString::fromUtf8(name);
            }
            g_free(name);
        }
        gst_object_unref(element);
    }
    if (id.isEmpty()) {
        gchar *name = gst_device_get_display_name(device);
        id = QString::fromUtf8(name ? name : "");
        g_free(name);
    }
    return id;
}

// Calls visit for each connected audio device with its class; stops when visit returns false.
void forEachAudioDevice(const std::function<bool(GstDevice *, AudioDeviceKind)> &visit)
{
    ensureMediaStack();
    if (!gst_is_initialized())
        return;
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *item = devices; item; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        const bool input = gst_device_has_classes(device, "Audio/Source");
        if (!input && !gst_device_has_classes(device, "Audio/Sink"))
            continue;
        if (!visit(device, input ? AudioDeviceKind::input : AudioDeviceKind::output))
            break;
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
}

} // namespace

QList<AudioDevice> listAudioDevices()
{
    QList<AudioDevice> found;
    forEachAudioDevice([&found](GstDevice *device, AudioDeviceKind kind) {
        gchar *label = gst_device_get_display_name(device);
        found.append(AudioDevice{idOf(device), QString::fromUtf8(label ? label : ""), kind});
        g_free(label);
        return true;
    });
    return found;
}

GstElement *makeAudioDeviceElement(const QString &id, AudioDeviceKind kind)
{
    if (id.isEmpty())
        return nullptr;
    GstElement *made = nullptr;
    forEachAudioDevice([&](GstDevice *device, AudioDeviceKind deviceKind) {
        if (deviceKind != kind || idOf(device) != id)
            return true;
        made = gst_device_create_element(device, nullptr);
        return false;
    });
    return made;
}

} // namespace vq::media::engine
