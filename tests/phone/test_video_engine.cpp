// Video between two SIP phone engines through Kamailio (WSS, WebRTC on loopback, test-pattern
// cameras): a request re-offers with video, the other side answers it inactive and sees it offered,
// accepting renegotiates and pictures flow both ways; camera off, back to voice, the other side's
// refusal (488) and the in-dialog video signal.

#include "core/clock.h"
#include "core/testing/wait_for.h"
#include "features/phone/media/media_session.h"
#include "features/phone/media/sdp_edit.h"
#include "features/phone/sip/session.h"
#include "features/phone/sip_ua_phone_engine.h"
#include "features/phone/video/sip_video_sessions.h"
#include "pbx_sim_fixture.h"
#include "sip_server_fixture.h"

#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 15000;

// One engine with the call and video events it reported.
struct Peer {
    std::unique_ptr<SipUaPhoneEngine> engine;
    QStringList confirmed;
    QList<VideoEngineEvent> video;

    SipVideoSessions &sessions() const { return *static_cast<SipVideoSessions *>(engine->videoEngine()); }
    QString call() const { return confirmed.value(0); }
    media::MediaSession *media() const { return engine->media(call()); }
    template <typename E> int count() const
    {
        return int(
            std::count_if(video.begin(), video.end(), [](const auto &e) { return std::holds_alternative<E>(e); }));
    }
    QList<VideoSignal> signalsReceived() const
    {
        QList<VideoSignal> out;
        for (const auto &e : video) {
            if (const auto *s = std::get_if<VideoSignalReceived>(&e))
                out.append(s->signal);
        }
        return out;
    }
};

// Whether the other side's pictures keep arriving (more than a few frames within the wait).
bool picturesArrive(media::MediaSession *media)
{
    const quint64 before = media ? media->framesDecoded() : 0;
    return QTest::qWaitFor([&] { return media && media->framesDecoded() > before + 10; }, kWaitMs);
}

bool picturesStop(media::MediaSession *media)
{
    // What was in flight may still arrive: wait for a second in which (almost) nothing came.
    return QTest::qWaitFor(
        [&] {
            const quint64 before = media->framesDecoded();
            QTest::qWait(1000);
            return media->framesDecoded() <= before + 2;
        },
        kWaitMs);
}
