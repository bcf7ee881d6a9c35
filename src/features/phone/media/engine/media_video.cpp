// The media session's video line and camera: the second transceiver and its branch (scaled, gated and
// encoded as VP8, with small copies for the self view), the camera opened into it and closed, the gate
// that lets camera frames reach the encoder, and the latest pictures of both sides.
//
// Rules of this file: it runs on the UI thread; the pictures are read under the StreamingContext's
// mutex, as the streaming callbacks write them. Camera frames reach the encoder only while a camera is
// open and enabled, both sides' last descriptions allow sending, and the peer's certificate was checked.
// A camera that fails is closed and reported; the call goes on.

#include "features/phone/media/engine/media_session.h"

#include "features/phone/media/engine/media_session_p.h"

namespace vq::media::engine {

void MediaSessionAccess::remoteFrame(MediaSession &session)
{
    if (session.m_pipeline)
        session.m_pipeline->context->remoteFramePending.store(false);
    Q_EMIT session.remoteFrameReady();
}

void MediaSessionAccess::localFrame(MediaSession &session)
{
    if (session.m_pipeline)
        session.m_pipeline->context->localFramePending.store(false);
    Q_EMIT session.localFrameReady();
}

// The video line: a second transceiver beside the audio one, fed by the branch that scales the
// camera's pictures to 640 x 480 at 30 frames a second, lets them through the gate and encodes them
// as VP8. The branch also hands small copies of the camera's pictures to the self view. Until a
// camera is linked to its input nothing flows; the transport still negotiates the line from its
// codec preferences.
void MediaSession::ensureVideoLine(int vp8PayloadType)
{
    if (!m_pipeline || m_pipeline->videoTransceiver)
        return;
    const QByteArray pt = QByteArray::number(vp8PayloadType > 0 ? vp8PayloadType : kOfferVp8Pt);
    const QByteArray rtpCaps = "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=" + pt;
    const QByteArray description =
        "tee name=camerainput allow-not-linked=true ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! "
        "videoscale ! videorate ! video/x-raw,width=640,height=480,framerate=30/1 ! valve name=videogate drop=true ! "
        "vp8enc deadline=1 cpu-used=8 keyframe-max-dist=30 target-bitrate=1000000 error-resilient=partitions ! "
        "rtpvp8pay pt="
        + pt + " ! queue ! capsfilter caps=\"" + rtpCaps
        + "\" camerainput. ! queue leaky=downstream max-size-buffers=1 ! videoconvert ! videoscale ! "
          "video/x-raw,format=RGBA,width=320,height=240 ! fakesink name=localvideo sync=false async=false "
          "signal-handoffs=true";
    GError *error = nullptr;
    GstElement *branch = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!branch) {
        qCWarning(lcMedia) << "no video line:" << (error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    gst_bin_add(GST_BIN(m_pipeline->pipeline), branch);
    // The audio line holds sink_0.
    GstPad *sinkPad = gst_element_request_pad_simple(m_pipeline->webrtc, "sink_1");
    GstPad *branchOut = gst_element_get_static_pad(branch, "src");
    const bool linked = sinkPad && branchOut && gst_pad_link(branchOut, sinkPad) == GST_PAD_LINK_OK;
    if (branchOut)
        gst_object_unref(branchOut);
    if (linked)
        g_object_get(sinkPad, "transceiver", &m_pipeline->videoTransceiver, nullptr);
    if (sinkPad)
        gst_object_unref(sinkPad);
    if (!m_pipeline->videoTransceiver) {
        qCWarning(lcMedia) << "the video line could not join the transport";
        gst_bin_remove(GST_BIN(m_pipeline->pipeline), branch);
        return;
    }
    GstCaps *codecs = gst_caps_from_string(rtpCaps.constData());
    g_object_set(m_pipeline->videoTransceiver, "codec-preferences", codecs, nullptr);
    gst_caps_unref(codecs);

    m_pipeline->videoBranch = GST_ELEMENT(gst_object_ref(branch));
    m_pipeline->videoGate = gst_bin_get_by_name(GST_BIN(branch), "videogate");
    GstElement *preview = gst_bin_get_by_name(GST_BIN(branch), "localvideo");
    g_signal_connect_data(preview, "handoff", G_CALLBACK(onLocalFrame), newContextRef(m_pipeline->context),
                          deleteContextRef, GConnectFlags(0));
    gst_object_unref(preview);
    gst_element_sync_state_with_parent(branch);
}

bool MediaSession::hasVideoLine() const { return m_pipeline && m_pipeline->videoTransceiver; }

namespace {

// The first camera the system lists, as an element; null when there is none.
GstElement *systemCamera()
{
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    GstElement *camera = devices ? gst_device_create_element(GST_DEVICE(devices->data), nullptr) : nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return camera;
}

} // namespace

bool MediaSession::openCamera()
{
    if (!m_pipeline || m_state == State::Closed || m_state == State::Failed)
        return false;
    if (m_pipeline->camera)
        return true;
    GstElement *camera = nullptr;
    if (m_options.camera == CameraSource::Test) {
        camera =
            gst_parse_bin_from_description("videotestsrc is-live=true pattern=smpte horizontal-speed=4", TRUE, nullptr);
    } else if (m_options.camera == CameraSource::System) {
        camera = systemCamera();
    }
    if (!camera)
        return false;
    ensureVideoLine(kOfferVp8Pt);
    if (!hasVideoLine()) {
        gst_object_unref(gst_object_ref_sink(camera));
        return false;
    }
    gst_object_set_name(GST_OBJECT(camera), kCameraName);
    gst_bin_add(GST_BIN(m_pipeline->pipeline), camera);
    if (!gst_element_link(camera, m_pipeline->videoBranch) || !gst_element_sync_state_with_parent(camera)) {
        gst_element_set_state(camera, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline->pipeline), camera);
        return false;
    }
    m_pipeline->camera = GST_ELEMENT(gst_object_ref(camera));
    updateVideoGate();
    return true;
}

void MediaSession::closeCamera()
{
    if (!m_pipeline || !m_pipeline->camera)
        return;
    GstElement *camera = std::exchange(m_pipeline->camera, nullptr);
    gst_element_set_state(camera, GST_STATE_NULL);
    gst_element_unlink(camera, m_pipeline->videoBranch);
    gst_bin_remove(GST_BIN(m_pipeline->pipeline), camera);
    gst_object_unref(camera);
    {
        std::lock_guard lock(m_pipeline->context->mutex);
        m_pipeline->context->localFrame = QImage();
    }
    updateVideoGate();
}

bool MediaSession::hasCamera() const { return m_pipeline && m_pipeline->camera; }

void MediaSession::onCameraFailed(const QString &detail)
{
    if (!hasCamera())
        return;
    qCWarning(lcMedia) << "the camera failed:" << detail;
    closeCamera();
    Q_EMIT cameraFailed(detail);
}

void MediaSession::setCameraEnabled(bool on)
{
    m_cameraEnabled = on;
    updateVideoGate();
}

void MediaSession::setVideoDirection(std::optional<MediaDirection> direction)
{
    m_videoDirection = direction;
    // Stopping takes effect at once; sending waits for the other side's agreement.
    if (!direction || !sdp::sends(*direction)) {
        m_videoSendAllowed = false;
        updateVideoGate();
    }
}

// Camera frames reach the encoder only while everything allows it.
void MediaSession::updateVideoGate()
{
    if (!m_pipeline || !m_pipeline->videoGate)
        return;
    const bool open = m_pipeline->camera && m_cameraEnabled && m_videoSendAllowed && !m_verifiedCertificate.isEmpty();
    g_object_set(m_pipeline->videoGate, "drop", gboolean(!open), nullptr);
}

// After a complete exchange: we send video when our side of it said so and the other side's line
// runs and receives.
void MediaSession::agreeVideo(const QString &remote, std::optional<MediaDirection> ours)
{
    const auto theirs = sdp::videoLine(remote);
    const bool theyReceive = theirs && theirs->port != 0 && sdp::receives(theirs->direction);
    m_videoSendAllowed = hasVideoLine() && ours && sdp::sends(*ours) && theyReceive;
    updateVideoGate();
}

quint64 MediaSession::framesDecoded() const { return m_pipeline ? m_pipeline->context->framesDecoded.load() : 0; }

QImage MediaSession::remoteFrame() const
{
    if (!m_pipeline)
        return {};
    std::lock_guard lock(m_pipeline->context->mutex);
    return m_pipeline->context->remoteFrame;
}

QImage MediaSession::localFrame() const
{
    if (!m_pipeline)
        return {};
    std::lock_guard lock(m_pipeline->context->mutex);
    return m_pipeline->context->localFrame;
}

} // namespace vq::media::engine
