#include "features/phone/media/media_stack.h"

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStringList>
#include <QThreadPool>

#include <mutex>

Q_LOGGING_CATEGORY(lcMediaStack, "vq.media.stack", QtInfoMsg)

namespace vq::media {

namespace {

// What every call's pipeline is built from.
const char *const kRequiredElements[] = {
    "webrtcbin",    "opusenc",       "opusdec", "rtpopuspay", "rtpopusdepay", "rtpdtmfsrc", "rtpdtmfmux", "capssetter",
    "audioconvert", "audioresample", "volume",  "queue",      "fakesink",     "capsfilter", "valve",
};

// What the transport makes inside webrtcbin for the first call: the ICE, DTLS, SRTP and RTP session
// plug-ins. Making a DTLS decoder also makes the certificate every connection of the process shares
// (an RSA key, the slowest part of a first call).
const char *const kTransportElements[] = {
    "nicesrc", "nicesink", "dtlsdec", "dtlsenc", "dtlssrtpdec", "dtlssrtpenc", "srtpdec", "srtpenc", "rtpbin",
};

void make(const char *name)
{
    if (GstElement *element = gst_element_factory_make(name, nullptr)) {
        gst_object_ref_sink(element);
        gst_object_unref(element);
    }
}

} // namespace

QString ensureMediaStack()
{
    static std::once_flag once;
    static QString missing;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        QStringList absent;
        for (const char *name : kRequiredElements) {
            GstElementFactory *factory = gst_element_factory_find(name);
            if (!factory)
                absent.append(QString::fromLatin1(name));
            else
                gst_object_unref(factory);
        }
        if (!absent.isEmpty())
            missing = QStringLiteral("Missing media elements: ") + absent.join(QStringLiteral(", "));
    });
    return missing;
}

void warmUpMediaStack(AudioEndpoints audio)
{
    static std::once_flag once;
    std::call_once(once, [audio] {
        QThreadPool::globalInstance()->start([audio] {
            QElapsedTimer timer;
            timer.start();
            if (!ensureMediaStack().isEmpty())
                return;
            for (const char *name : kRequiredElements)
                make(name);
            for (const char *name : kTransportElements)
                make(name);
            if (audio == AudioEndpoints::System) {
                make("autoaudiosrc");
                make("autoaudiosink");
            } else {
                make("audiotestsrc");
            }
            qCDebug(lcMediaStack) << "media stack warmed up in" << timer.elapsed() << "ms";
        });
    });
}

} // namespace vq::media
