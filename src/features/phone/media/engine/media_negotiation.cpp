// The media session's offer/answer negotiation: our offers and answers, the other side's applied, and
// an offer set aside; the transport's promises and the waiters for the moments a description waits
// for (the end of candidate gathering, the microphone's first sound), each with its limit.
//
// Rules of this file: one step at a time (busyStep); an offer that crosses our own pending offer is
// refused. A description goes out complete: after gathering ended (or kGatheringLimitMs), with its
// candidates written in, and only once the microphone gave sound (or kMicrophoneLimitMs). Every wait
// ends with the session's error when it fails or closes, and a promise's reply, settled on a media
// stack thread, comes back through the hand-over (media_handover.h). The transport cannot roll back:
// a refused offer is completed with the half agreed before.

#include "features/phone/media/engine/media_session.h"

#include "features/phone/media/engine/media_session_p.h"

#include <QCoroSignal>
#include <QScopeGuard>
#include <QTimer>

namespace vq::media::engine {

MediaDirection MediaSession::offerDirection() const
{
    if (m_held)
        return m_remoteHeld ? MediaDirection::Inactive : MediaDirection::SendOnly;
    return MediaDirection::SendRecv;
}

Task<StructurePtr> MediaSession::promise(const char *signal, const QString &what,
                                         GstWebRTCSessionDescription *description)
{
    QPointer<MediaSession> self(this);
    PendingReply reply;
    const quint64 id = m_nextReplyId++;
    m_replies.emplace(id, &reply);
    const auto forget = qScopeGuard([&] {
        if (self)
            self->m_replies.erase(id);
    });

    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer data) {
            const auto *context = static_cast<PromiseContext *>(data);
            const GstPromiseResult result = gst_promise_wait(promise);
            const GstStructure *structure =
                result == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
            QString error;
            if (result != GST_PROMISE_RESULT_REPLIED)
                error = QStringLiteral("no reply");
            GError *gerror = nullptr;
            if (structure && gst_structure_get(structure, "error", G_TYPE_ERROR, &gerror, nullptr) && gerror) {
                error = QString::fromUtf8(gerror->message);
                g_clear_error(&gerror);
            }
            StructurePtr copy = adoptStructure(structure ? gst_structure_copy(structure) : nullptr);
            context->handover->post([id = context->id, error, copy](MediaSession &session) {
                MediaSessionAccess::settle(session, id, error.isEmpty(), error, copy);
            });
        },
        new PromiseContext{m_handover, id}, [](gpointer data) { delete static_cast<PromiseContext *>(data); });
    // "create-offer"/"create-answer" take options, "get-stats" a pad, the setters a description; none
    // of the first two is used.
    if (description)
        g_signal_emit_by_name(m_pipeline->webrtc, signal, description, promise);
    else
        g_signal_emit_by_name(m_pipeline->webrtc, signal, nullptr, promise);
    gst_promise_unref(promise);

    qCDebug(lcMedia) << "waiting for" << signal;
    co_await qCoro(&reply, &PendingReply::settled);
    throwIfGone(self);
    qCDebug(lcMedia) << signal << "done" << reply.isOk() << reply.error();
    if (!reply.isOk())
        throw MediaException(MediaError::Negotiation, what + QStringLiteral(": ") + reply.error());
    co_return adoptStructure(reply.reply() ? gst_structure_copy(reply.reply()) : nullptr);
}

void MediaSession::settleReply(quint64 id, bool ok, const QString &error, StructurePtr reply)
{
    const auto found = m_replies.find(id);
    if (found == m_replies.end() || !found->second)
        return;
    static_cast<PendingReply *>(found->second.data())->settle(ok, error, std::move(reply));
}

Task<> MediaSession::applyDescription(const char *signal, int type, const QString &text, const QString &what)
{
    GstSDPMessage *message = nullptr;
    const QByteArray utf8 = text.toUtf8();
    if (gst_sdp_message_new_from_text(utf8.constData(), &message) != GST_SDP_OK) {
        if (message)
            gst_sdp_message_free(message);
        throw MediaException(MediaError::Negotiation, what + QStringLiteral(": malformed SDP"));
    }
    GstWebRTCSessionDescription *description = gst_webrtc_session_description_new(GstWebRTCSDPType(type), message);
    const auto release = qScopeGuard([&] { gst_webrtc_session_description_free(description); });
    co_await promise(signal, what, description);
}

void MediaSession::onGatheringState(int state)
{
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        settleWaiters("gathering");
}

void MediaSession::settleWaiters(const char *moment)
{
    for (auto &[id, waiter] : m_replies) {
        if (waiter && waiter->property(moment).toBool())
            static_cast<PendingReply *>(waiter.data())->settle(true);
    }
}

// Waits until settleWaiters(moment) or the limit, whichever comes first (true when the moment came).
// The session's failure or end ends the wait with its error.
Task<bool> MediaSession::waitForMoment(const char *moment, int limitMs)
{
    QPointer<MediaSession> self(this);
    PendingReply waiter;
    waiter.setProperty(moment, true);
    const quint64 id = m_nextReplyId++;
    m_replies.emplace(id, &waiter);
    const auto forget = qScopeGuard([&] {
        if (self)
            self->m_replies.erase(id);
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &waiter, [&waiter] { waiter.settle(true); });
    limit.start(limitMs);
    qCDebug(lcMedia) << "waiting for" << moment;
    co_await qCoro(&waiter, &PendingReply::settled);
    throwIfGone(self);
    co_return limit.isActive();
}

Task<QString> MediaSession::completeLocalDescription()
{
    int gathering = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_pipeline->webrtc, "ice-gathering-state", &gathering, nullptr);
    if (gathering != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        co_await waitForMoment("gathering", kGatheringLimitMs);

    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(m_pipeline->webrtc, "local-description", &local, nullptr);
    const QString text = descriptionText(local);
    if (local)
        gst_webrtc_session_description_free(local);
    QList<sdp::Candidate> candidates;
    {
        std::lock_guard lock(m_pipeline->context->mutex);
        candidates = m_pipeline->context->candidates;
    }
    co_return sdp::completed(text, candidates);
}

void MediaSession::onMicrophoneOpened() { settleWaiters("microphone"); }

// An offer or answer goes out only once the microphone gave sound: a device that cannot be opened
// ends the call before the other side hears of it. A source that stays silent past the limit is let
// through (the call goes on without sound rather than not at all).
Task<> MediaSession::waitForMicrophone()
{
    if (m_pipeline->context->microphoneOpened.load())
        co_return;
    if (!co_await waitForMoment("microphone", kMicrophoneLimitMs))
        qCWarning(lcMedia) << "the microphone gave no sound yet; going on without waiting";
}

QScopeGuard<std::function<void()>> MediaSession::busyStep()
{
    m_busy = true;
    return QScopeGuard<std::function<void()>>([self = QPointer<MediaSession>(this)] {
        if (self)
            self->m_busy = false;
    });
}

Task<QString> MediaSession::createOffer()
{
    throwIfEnded();
    if (m_busy || m_localOfferPending || m_remoteOffer)
        throw MediaException(MediaError::Negotiation, QStringLiteral("Another offer or answer is under way"));
    const auto done = busyStep();

    m_times = {};
    QElapsedTimer timer;
    timer.start();
    ensurePipeline(kOfferOpusPt, kOfferTelephoneEventPt, 48000);
    m_times.pipeline = elapsed(timer);
    timer.restart();
    {
        std::lock_guard lock(m_pipeline->context->mutex);
        m_pipeline->context->telephoneEventRates[kOfferTelephoneEvent8kPt] = 8000;
    }
    const MediaDirection direction = offerDirection();

    const StructurePtr reply = co_await promise("create-offer", QStringLiteral("Creating the offer failed"), nullptr);
    GstWebRTCSessionDescription *offer = nullptr;
    if (!reply || !gst_structure_get(reply.get(), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr)
        || !offer)
        throw MediaException(MediaError::Negotiation, QStringLiteral("Creating the offer failed"));
    // The transport lists only the audio codec; the telephone-events are ours to add.
    const QString offerText = sdp::withTelephoneEvents(
        descriptionText(offer), {{kOfferTelephoneEventPt, 48000}, {kOfferTelephoneEvent8kPt, 8000}});
    gst_webrtc_session_description_free(offer);

    co_await applyDescription("set-local-description", GST_WEBRTC_SDP_TYPE_OFFER, offerText,
                              QStringLiteral("Applying our offer failed"));
    m_offerApplied = offerText;
    m_times.create = elapsed(timer);
    timer.restart();
    const QString complete = co_await completeLocalDescription();
    co_await waitForMicrophone();
    m_times.gathering = elapsed(timer);
    m_localOfferPending = true;
    m_offeredDirection = direction;
    m_localDirection = direction;
    if (!sdp::sends(direction))
        setSending(false);
    QString text = sdp::withDirection(complete, direction);
    if (hasVideoLine()) {
        text = sdp::withVideo(text, m_videoDirection);
        m_offeredVideoDirection = m_videoDirection;
    }
    co_return text;
}

Task<> MediaSession::setRemoteAnswer(QString answer)
{
    throwIfEnded();
    if (m_busy || !m_localOfferPending)
        throw MediaException(MediaError::Negotiation, QStringLiteral("There is no offer to answer"));
    const std::optional<sdp::AudioLine> line = sdp::audioLine(answer);
    if (!line || line->opusPayloadType < 0)
        throw MediaException(MediaError::Negotiation, QStringLiteral("The answer accepts no Opus audio"));
    acceptRemoteFingerprints(answer);
    const auto done = busyStep();

    QString applied = sdp::withDirection(answer, MediaDirection::SendRecv);
    if (hasVideoLine())
        applied = sdp::withVideoRunning(applied);
    co_await applyDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_ANSWER, applied,
                              QStringLiteral("Applying the answer failed"));
    m_remoteDescription = answer;
    agreeVideo(answer, m_offeredVideoDirection);
    m_agreed.local = m_offerApplied;
    m_agreed.remote = applied;
    m_agreed.ourRole =
        sdp::setupOf(applied) == QLatin1String("active") ? QStringLiteral("passive") : QStringLiteral("active");
    m_localOfferPending = false;
    m_localDirection = sdp::agreed(m_offeredDirection, line->direction);
    m_agreedDirection = m_localDirection;
    setSending(sdp::sends(m_localDirection));
    const auto event = line->preferredTelephoneEvent();
    m_sendTelephoneEventPt = event ? event->payloadType : 0;
    m_sendTelephoneEventRate = event ? event->clockRate : 8000;
    if (m_state == State::New)
        setState(State::Connecting);
    handOverTones();
}

Task<> MediaSession::setRemoteOffer(QString remoteOffer)
{
    throwIfEnded();
    if (m_busy || m_localOfferPending || m_remoteOffer)
        throw MediaException(MediaError::Negotiation, QStringLiteral("Another offer or answer is under way"));
    const std::optional<sdp::AudioLine> line = sdp::audioLine(remoteOffer);
    if (!line)
        throw MediaException(MediaError::Negotiation, QStringLiteral("The offer has no audio"));
    if (line->opusPayloadType < 0)
        throw MediaException(MediaError::Negotiation, QStringLiteral("The offer has no Opus audio"));
    acceptRemoteFingerprints(remoteOffer);
    const auto done = busyStep();

    const std::optional<sdp::TelephoneEvent> event = line->preferredTelephoneEvent();
    m_times = {};
    QElapsedTimer timer;
    timer.start();
    ensurePipeline(line->opusPayloadType, event ? event->payloadType : -1, event ? event->clockRate : 8000);
    m_times.pipeline = elapsed(timer);
    timer.restart();
    // A video line the other side brings joins the transport before its offer is applied, so that the
    // offer finds it; it starts inactive until this side turns its camera on. An ended line ends ours.
    const std::optional<sdp::VideoLine> video = sdp::videoLine(remoteOffer);
    if (video && video->port != 0) {
        const bool newLine = !hasVideoLine();
        ensureVideoLine(video->vp8PayloadType);
        if (newLine || !m_videoDirection)
            m_videoDirection = MediaDirection::Inactive;
    } else if (hasVideoLine()) {
        setVideoDirection(std::nullopt);
    }
    QString applied = sdp::withDirection(remoteOffer, MediaDirection::SendRecv);
    m_videoUnknownToPeer = hasVideoLine() && !video;
    if (m_videoUnknownToPeer)
        applied = sdp::withVideoLineOf(applied, m_agreed.local);
    else if (hasVideoLine())
        applied = sdp::withVideoRunning(applied);
    co_await applyDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_OFFER, applied,
                              QStringLiteral("Applying the offer failed"));
    m_remoteDescription = remoteOffer;
    m_times.create = elapsed(timer);
    m_remoteOffer = *line;
    m_offerApplied = applied;
}

Task<QString> MediaSession::createAnswer()
{
    throwIfEnded();
    if (m_busy || !m_remoteOffer)
        throw MediaException(MediaError::Negotiation, QStringLiteral("There is no offer to answer"));
    const auto done = busyStep();
    const sdp::AudioLine line = *m_remoteOffer;
    const std::optional<sdp::TelephoneEvent> event = line.preferredTelephoneEvent();
    const MediaDirection direction =
        sdp::agreed(m_held ? MediaDirection::SendOnly : MediaDirection::SendRecv, line.direction);

    QElapsedTimer timer;
    timer.start();
    const StructurePtr reply = co_await promise("create-answer", QStringLiteral("Creating the answer failed"), nullptr);
    GstWebRTCSessionDescription *answer = nullptr;
    if (!reply || !gst_structure_get(reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr)
        || !answer)
        throw MediaException(MediaError::Negotiation, QStringLiteral("Creating the answer failed"));
    QString answerText = descriptionText(answer);
    gst_webrtc_session_description_free(answer);
    // The transport leaves telephone-event out of its answers; without it the other side sends no
    // key presses.
    if (event)
        answerText = sdp::withTelephoneEvents(answerText, {*event});

    co_await applyDescription("set-local-description", GST_WEBRTC_SDP_TYPE_ANSWER, answerText,
                              QStringLiteral("Applying our answer failed"));
    m_remoteOffer.reset();
    m_agreed.local = answerText;
    m_agreed.remote = m_offerApplied;
    m_agreed.ourRole =
        sdp::setupOf(answerText) == QLatin1String("passive") ? QStringLiteral("passive") : QStringLiteral("active");
    m_remoteHeld = !sdp::receives(line.direction);
    m_localDirection = direction;
    m_agreedDirection = direction;
    setSending(sdp::sends(direction));
    m_sendTelephoneEventPt = event ? event->payloadType : 0;
    m_sendTelephoneEventRate = event ? event->clockRate : 8000;
    if (m_state == State::New)
        setState(State::Connecting);
    m_times.create += elapsed(timer);
    timer.restart();
    const QString complete = co_await completeLocalDescription();
    co_await waitForMicrophone();
    m_times.gathering = elapsed(timer);
    handOverTones();
    QString text = sdp::withDirection(complete, direction);
    if (hasVideoLine()) {
        std::optional<MediaDirection> video = m_videoDirection;
        if (!sdp::offersVideo(m_remoteDescription))
            video.reset();
        text = m_videoUnknownToPeer ? sdp::withoutVideo(text) : sdp::withVideo(text, video);
        agreeVideo(m_remoteDescription, video);
    }
    co_return text;
}

Task<QString> MediaSession::createAnswer(QString remoteOffer)
{
    co_await setRemoteOffer(std::move(remoteOffer));
    co_return co_await createAnswer();
}

// The transport cannot roll an offer back. Instead the pending exchange is completed with the half
// that is missing, made from the descriptions agreed before: to the transport nothing changes, and
// the next offer may come from either side.
void MediaSession::abandonOffer()
{
    if (!m_pipeline || m_busy || (!m_localOfferPending && !m_remoteOffer))
        return;
    const bool ours = m_localOfferPending;
    m_localOfferPending = false;
    m_remoteOffer.reset();
    m_localDirection = m_agreedDirection;
    setSending(sdp::sends(m_agreedDirection));
    if (hasVideoLine())
        agreeVideo(m_agreed.remote, m_offeredVideoDirection);
    if (m_agreed.local.isEmpty() || m_agreed.remote.isEmpty())
        return;
    const QString theirRole =
        m_agreed.ourRole == QLatin1String("active") ? QStringLiteral("passive") : QStringLiteral("active");
    // An offer that added the video line needs that line in the made-up half too.
    const QString missingHalf = sdp::withVideoLineOf(ours ? sdp::withSetup(m_agreed.remote, theirRole)
                                                          : sdp::withSetup(m_agreed.local, m_agreed.ourRole),
                                                     m_offerApplied);
    GstSDPMessage *message = nullptr;
    const QByteArray utf8 = missingHalf.toUtf8();
    if (gst_sdp_message_new_from_text(utf8.constData(), &message) != GST_SDP_OK) {
        if (message)
            gst_sdp_message_free(message);
        return;
    }
    GstWebRTCSessionDescription *answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer) {
            const GstStructure *reply = gst_promise_get_reply(promise);
            GError *error = nullptr;
            if (reply && gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr) && error) {
                qCWarning(lcMedia) << "the refused offer could not be set aside:" << error->message;
                g_clear_error(&error);
            }
        },
        nullptr, nullptr);
    g_signal_emit_by_name(m_pipeline->webrtc, ours ? "set-remote-description" : "set-local-description", answer,
                          promise);
    // A refused offer of ours that added the video line leaves that line in the transport: the
    // descriptions it now holds are the ones later exchanges build on.
    if (ours && sdp::videoLine(m_offerApplied) && !sdp::videoLine(m_agreed.remote)) {
        m_agreed.local = m_offerApplied;
        m_agreed.remote = missingHalf;
    }
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(answer);
}

} // namespace vq::media::engine
