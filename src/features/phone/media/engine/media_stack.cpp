#include "features/phone/media/engine/media_stack.h"

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStringList>
#include <QThreadPool>

#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcMediaStack, "vq.media.stack", QtInfoMsg)

namespace vq::media::engine {

namespace {

// What every call's pipeline is built from.
const char *const kRequiredElements[] = {
    "webrtcbin",    "opusenc",       "opusdec", "rtpopuspay", "rtpopusdepay", "rtpdtmfsrc", "rtpdtmfmux", "capssetter",
    "audioconvert", "audioresample", "volume",  "queue",      "fakesink",     "capsfilter", "valve",
};

// What the transport makes inside webrtcbin for the first call: the ICE, DTLS, SRTP and RTP session
// plug-ins.
const char *const kTransportElements[] = {
    "nicesrc", "nicesink", "dtlsenc", "dtlssrtpdec", "dtlssrtpenc", "srtpdec", "srtpenc", "rtpbin",
};

// Making the first DTLS decoder of the process makes the certificate every connection shares: an RSA
// key, most of the warm-up (a second and more on a busy machine), and no offer can go out before it
// exists. It is made first, on a thread of its own, while the plug-ins load beside it.
constexpr const char *kCertificateElement = "dtlsdec";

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
            // A dial meanwhile waits at most for the one plug-in being loaded, and for the certificate
            // only when its offer needs it.
            std::thread certificate([] {
                QElapsedTimer made;
                made.start();
                make(kCertificateElement);
                qCDebug(lcMediaStack) << "DTLS certificate made in" << made.elapsed() << "ms";
            });
            // In the order a dial uses them: the pipeline with its sound source, then the transport.
            for (const char *name : kRequiredElements)
                make(name);
            if (audio == AudioEndpoints::System) {
                make("autoaudiosrc");
                make("autoaudiosink");
            } else {
                make("audiotestsrc");
            }
            for (const char *name : kTransportElements)
                make(name);
            certificate.join();
            qCDebug(lcMediaStack) << "media stack warmed up in" << timer.elapsed() << "ms";
        });
    });
}

} // namespace vq::media::engine
