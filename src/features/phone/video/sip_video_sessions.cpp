/*
 * Runs the video side of SIP calls, keyed by call id. attach binds a session and its media to one
 * VideoCall, whose role then decides what requestVideo, acceptVideo, endVideo and an incoming
 * offer may do. The first three change camera, direction and role locally, then carry the change
 * to the other side through renegotiate, which waits for one Outcome. After a wait the call is
 * looked up again, because detach or reset can remove it meanwhile. A successful request or
 * acceptance starts the picture watch, which polls the media statistics on a timer.
 */
#include "features/phone/video/sip_video_sessions.h"

#include "core/detached_task.h"
#include "features/phone/media/media_session.h"
#include "features/phone/sip/session.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcVideoSessions, "velloquin.phone.video.sessions")

namespace vq {

namespace {

// Stream keys are the call id plus one of these suffixes; mediaOfStream takes them apart again, so
// both places must use the same text.
const QString localSuffix = QStringLiteral("/local");
const QString remoteSuffix = QStringLiteral("/remote");

// The outcome of one renegotiation: the stack's callback, the time limit or the end of the call,
// whichever comes first.
class Outcome : public QObject {
    Q_OBJECT
public:
    void settle(bool ok)
    {
        // Tests for a stored value, not for true: an outcome settled with false is final too, and
        // a later callback or time limit changes nothing.
        if (value)
            return;
        // Stored before the signal, because a waiter resumed by settled() reads it.
        value = ok;
        Q_EMIT settled();
    }
    std::optional<bool> value;
Q_SIGNALS:
    void settled();
};

// The frames the other side's video decoded, over the inbound video reports.
quint64 decodedFrames(const media::MediaStats &stats)
{
    // A running total since the media began, not a rate; pictureTick compares two of these totals.
    quint64 sum = 0;
    for (const auto &report : stats.reports) {
        if (report.type != QLatin1String("inbound-rtp"))
            continue;
        // Reports without "kind" are judged by "mediaType" instead.
        const QVariant kind =
            report.values.value(QStringLiteral("kind"), report.values.value(QStringLiteral("mediaType")));
        if (kind.toString() != QLatin1String("video"))
            continue;
        bool ok = false;
        const quint64 frames = report.values.value(QStringLiteral("framesDecoded")).toULongLong(&ok);
        if (ok)
            sum += frames;
    }
    return sum;
}

} // namespace

struct SipVideoSessions::VideoCall {
    // Both pointers turn null when their object is destroyed, so they are tested before use.
    QPointer<sip::Session> session;
    QPointer<media::MediaSession> media;
    // None: no video. Requester: this side asked. PeerPending: the other side offered and our
    // answer is inactive. Peer: this side accepted that offer.
    Role role = Role::None;
    bool remote = false; // the other side's video stream is set
    Clock::TimerId pictureTimer = 0;
    // Tells a tick that is waiting for statistics whether it is still wanted; pictureTimer is 0
    // during that wait and cannot tell.
    bool watching = false;
    quint64 lastFramesDecoded = 0;
    // Empty until the first tick, so the first result is reported whether it is true or false.
    std::optional<bool> picture;
    // The renegotiation waiting for its outcome, ended with false when the call goes.
    std::shared_ptr<Outcome> pending;
};

SipVideoSessions::SipVideoSessions(VideoLine line, Clock &clock, QObject *parent)
    : VideoCallEngine(parent)
    , m_line(std::move(line))
    , m_clock(clock)
{
    qRegisterMetaType<VideoEngineEvent>();
}

SipVideoSessions::~SipVideoSessions()
{
    // The guard ends before reset settles the pending outcomes, so that no coroutine goes on with
    // an object being destroyed.
    m_tasks.end();
    reset();
}

SipVideoSessions::VideoCall *SipVideoSessions::find(const QString &callId) const
{
    const auto it = m_calls.constFind(callId);
    return it == m_calls.constEnd() ? nullptr : it->get();
}

SipVideoSessions::Role SipVideoSessions::role(const QString &callId) const
{
    const auto *call = find(callId);
    return call ? call->role : Role::None;
}

// The session must not be null, but the media may be: such a call is known and has signals, while
// requests for video fail. Attaching an id a second time releases what the first one held.
void SipVideoSessions::attach(const QString &callId, sip::Session *session, media::MediaSession *media)
{
    if (auto *old = find(callId))
        release(*old);
    auto call = std::make_shared<VideoCall>();
    call->session = session;
    call->media = media;
    m_calls.insert(callId, call);
    // Every re-INVITE is accepted (the stack does so when nobody decides); this hook decides about
    // video once the other side's offer is applied and before the answer is made.
    session->setInDialogOfferHook([this, callId]() { return m_tasks(onInDialogOffer(callId)); });
    if (media) {
        connect(media, &media::MediaSession::remoteVideoStarted, this, [this, callId] {
            auto *c = find(callId);
            if (!c)
                return;
            // The stream key is offered by streams() from here on, until the video ends, is
            // withdrawn or the call is released.
            c->remote = true;
            emitEvent(VideoStreamsChanged{callId});
        });
        connect(media, &media::MediaSession::remoteFrameReady, this,
                [this, callId] { Q_EMIT frameReady(callId + remoteSuffix); });
        connect(media, &media::MediaSession::localFrameReady, this,
                [this, callId] { Q_EMIT frameReady(callId + localSuffix); });
        // The role stays as it is; the event only makes listeners read streams() again, where the
        // local key depends on hasCamera().
        connect(media, &media::MediaSession::cameraFailed, this, [this, callId] {
            if (find(callId))
                emitEvent(VideoStreamsChanged{callId});
        });
    }
}

void SipVideoSessions::detach(const QString &callId)
{
    // Taken out of the map before the release, so a renegotiation that resumes on settle(false)
    // finds no call and gives up.
    const auto call = m_calls.take(callId);
    if (call)
        release(*call);
}

void SipVideoSessions::reset()
{
    // The map is emptied first for the same reason as in detach.
    const auto calls = std::exchange(m_calls, {});
    for (const auto &call : calls)
        release(*call);
}

void SipVideoSessions::release(VideoCall &call)
{
    stopWatch(call);
    if (call.media) {
        // Disconnected before the camera closes, so nothing the media emits while closing reaches
        // this object.
        call.media->disconnect(this);
        call.media->closeCamera();
    }
    call.remote = false;
    if (auto pending = std::exchange(call.pending, nullptr))
        pending->settle(false);
}

void SipVideoSessions::receiveMessage(const QString &callId, const QByteArray &body)
{
    if (!find(callId))
        return;
    // A body that does not decode as a video signal is dropped without an event.
    if (const auto signal = VideoSignal::decode(QString::fromUtf8(body)))
        emitEvent(VideoSignalReceived{callId, *signal});
}

void SipVideoSessions::sendSignal(const QString &callId, const VideoSignal &signal)
{
    const auto *call = find(callId);
    if (!call || !call->session)
        return;
    // A signal that could not be sent is logged and not repeated; the timers of the caller have to
    // cover the loss.
    if (!call->session->sendMessage(signal.encode().toUtf8(), QStringLiteral("text/plain")))
        qCInfo(lcVideoSessions) << "video signal not sent:" << signal.toString();
}

void SipVideoSessions::setCameraOn(const QString &callId, bool on)
{
    // Only the media is told: role and direction stay, and no renegotiation is needed.
    if (auto *call = find(callId); call && call->media)
        call->media->setCameraEnabled(on);
}

// A desktop has one camera to use: there is nothing to switch to.
Task<> SipVideoSessions::switchCamera(QString) { co_return; }

std::optional<VideoStreams> SipVideoSessions::streams(const QString &callId) const
{
    const auto *call = find(callId);
    if (!call || !call->media)
        return std::nullopt;
    VideoStreams streams;
    if (call->media->hasCamera())
        streams.local = callId + localSuffix;
    if (call->remote)
        streams.remote = callId + remoteSuffix;
    // No value rather than two empty keys, so a caller can test the result alone.
    if (!streams.local && !streams.remote)
        return std::nullopt;
    return streams;
}

media::MediaSession *SipVideoSessions::mediaOfStream(const QString &stream, bool *remote) const
{
    const bool isRemote = stream.endsWith(remoteSuffix);
    if (!isRemote && !stream.endsWith(localSuffix))
        return nullptr;
    if (remote)
        *remote = isRemote;
    // Cuts off the suffix to get the call id: "a1/remote" is looked up as "a1".
    const auto *call = find(stream.left(stream.size() - (isRemote ? remoteSuffix : localSuffix).size()));
    return call ? call->media.data() : nullptr;
}

QImage SipVideoSessions::frame(const QString &stream) const
{
    bool remote = false;
    const auto *media = mediaOfStream(stream, &remote);
    if (!media)
        return {};
    return remote ? media->remoteFrame() : media->localFrame();
}

std::optional<QString> SipVideoSessions::currentCallId() const
{
    const QStringList calls = m_line.callIds();
    // With two calls at once it is unclear which one is meant, so there is an answer only for
    // exactly one.
    if (calls.size() != 1)
        return std::nullopt;
    return calls.first();
}

bool SipVideoSessions::companyNetwork() const { return m_line.companyNetwork(); }

Task<VideoStartResult> SipVideoSessions::requestVideo(QString callId)
{
    auto *call = find(callId);
    if (!call || !call->media || call->role != Role::None)
        co_return VideoStartResult::Failed;
    // Opened before anything else changes: without a camera the role stays None and the other side
    // notices nothing.
    if (!call->media->openCamera())
        co_return VideoStartResult::NoCamera;
    // The role is set before the wait, so a second request is refused and an offer arriving
    // meanwhile does not count as a new video offer.
    call->role = Role::Requester;
    call->media->setVideoDirection(media::MediaDirection::SendRecv);
    emitEvent(VideoStreamsChanged{callId});
    const bool ok = co_await m_tasks(renegotiate(callId));
    call = find(callId);
    if (!call)
        co_return VideoStartResult::Failed;
    if (!ok) {
        // Undone only while this request still owns the video; endVideo or an offer without video
        // may have set the role to None during the wait.
        if (call->role == Role::Requester) {
            stopOwnVideo(*call);
            emitEvent(VideoStreamsChanged{callId});
        }
        co_return VideoStartResult::Failed;
    }
    watchPicture(callId);
    co_return VideoStartResult::Started;
}

Task<VideoStartResult> SipVideoSessions::acceptVideo(QString callId)
{
    auto *call = find(callId);
    if (!call || !call->media || call->role != Role::PeerPending || !call->media->hasVideoLine())
        co_return VideoStartResult::Failed;
    if (!call->media->openCamera())
        co_return VideoStartResult::NoCamera;
    // Unlike in requestVideo, a failure below does not undo this: the role stays Peer and the
    // camera open until endVideo, a withdrawal or the release of the call.
    call->role = Role::Peer;
    call->media->setVideoDirection(media::MediaDirection::SendRecv);
    emitEvent(VideoStreamsChanged{callId});
    const bool ok = co_await m_tasks(renegotiate(callId));
    if (!ok || !find(callId))
        co_return VideoStartResult::Failed;
    watchPicture(callId);
    co_return VideoStartResult::Started;
}

Task<> SipVideoSessions::endVideo(QString callId)
{
    auto *call = find(callId);
    if (!call || call->role == Role::None)
        co_return;
    bool renegotiateNow = true;
    if (call->role == Role::Requester) {
        // The next offer carries the video line ended (port 0).
        stopOwnVideo(*call);
    } else {
        // As PeerPending the last answer was already inactive, so the other side has nothing new
        // to learn.
        renegotiateNow = call->role == Role::Peer;
        if (call->media) {
            call->media->closeCamera();
            call->media->setVideoDirection(media::MediaDirection::Inactive);
        }
        // The video line belongs to the other side's request and stays, inactive. Only an offer
        // without video brings the role back to None.
        call->role = Role::PeerPending;
    }
    stopWatch(*call);
    call->remote = false;
    emitEvent(VideoStreamsChanged{callId});
    if (renegotiateNow)
        (void)co_await m_tasks(renegotiate(callId));
}

void SipVideoSessions::stopOwnVideo(VideoCall &call)
{
    if (call.media) {
        call.media->closeCamera();
        // No direction at all means that this side no longer wants a video line, while Inactive
        // would keep one.
        call.media->setVideoDirection(std::nullopt);
    }
    call.role = Role::None;
}

// A re-INVITE with our current video wish. Refused while another exchange runs: tried again, up to
// 40 times. A refusal of the peer (488, 491) completes false at once and keeps the call; only a
// failure that ends the dialog ends it.
Task<bool> SipVideoSessions::renegotiate(QString callId)
{
    for (int attempt = 0; attempt < renegotiationAttempts; ++attempt) {
        auto *call = find(callId);
        if (!call || !call->session || call->session->isEnded())
            co_return false;
        auto outcome = std::make_shared<Outcome>();
        sip::OfferOptions options;
        // Carries the hold along, so that adding or ending video does not resume a held call.
        options.hold = call->session->isLocallyHeld();
        const bool started = call->session->renegotiate(options, [outcome](bool ok) { outcome->settle(ok); });
        if (started) {
            call->pending = outcome;
            const Clock::TimerId limit = m_clock.schedule(renegotiationLimit, [outcome] { outcome->settle(false); });
            // The callback may have settled the outcome already inside renegotiate; waiting for a
            // signal that has been emitted would never end.
            if (!outcome->value)
                co_await m_tasks(qCoro(outcome.get(), &Outcome::settled));
            m_clock.cancel(limit);
            // Cleared only if it is still this outcome, not one that a later renegotiation stored.
            if (auto *c = find(callId); c && c->pending == outcome)
                c->pending.reset();
            co_return outcome->value.value_or(false);
        }
        // The exchange did not start. With 40 attempts 200 ms apart this goes on for about 8
        // seconds before it gives up.
        co_await m_tasks(m_clock.sleep(attemptInterval));
    }
    co_return false;
}

Task<> SipVideoSessions::onInDialogOffer(QString callId)
{
    auto *call = find(callId);
    if (!call || !call->media)
        co_return;
    const bool offersVideo = call->media->remoteOffersVideo();
    if (offersVideo) {
        // With a role already set this is a repeated offer within running video, for example after
        // a hold, and the direction chosen before stands.
        if (call->role != Role::None || !call->media->hasVideoLine())
            co_return;
        // Our answer accepts no video until this side turns its camera on.
        call->media->setVideoDirection(media::MediaDirection::Inactive);
        call->role = Role::PeerPending;
        emitEvent(VideoOffered{callId});
    } else if (call->role != Role::None) {
        // The other side offers no video any more, so it ends here whoever asked for it. No
        // renegotiation follows: the answer to this offer completes the exchange.
        call->media->closeCamera();
        stopWatch(*call);
        call->role = Role::None;
        call->remote = false;
        emitEvent(VideoWithdrawn{callId});
        emitEvent(VideoStreamsChanged{callId});
    }
    co_return;
}

void SipVideoSessions::watchPicture(const QString &callId)
{
    auto *call = find(callId);
    if (!call)
        return;
    // Drops an older timer and its counters, so at most one timer per call is pending.
    stopWatch(*call);
    call->watching = true;
    scheduleTick(*call, callId);
}

void SipVideoSessions::scheduleTick(VideoCall &call, const QString &callId)
{
    call.pictureTimer = m_clock.schedule(pictureInterval, [this, callId] {
        // The timer has fired: a 0 keeps stopWatch from cancelling it and lets pictureTick
        // schedule the next one.
        if (auto *c = find(callId))
            c->pictureTimer = 0;
        runDetached(pictureTick(callId), "Watching the remote picture");
    });
}

void SipVideoSessions::stopWatch(VideoCall &call)
{
    if (call.pictureTimer)
        m_clock.cancel(std::exchange(call.pictureTimer, 0));
    call.watching = false;
    call.lastFramesDecoded = 0;
    call.picture.reset();
}

// Statistics are read only while the watch runs.
Task<> SipVideoSessions::pictureTick(QString callId)
{
    auto *call = find(callId);
    if (!call || !call->watching)
        co_return;
    if (call->media) {
        QPointer<media::MediaSession> media = call->media;
        const media::MediaStats stats = co_await m_tasks(media->stats());
        call = find(callId);
        if (!call || !call->watching)
            co_return;
        const quint64 frames = decodedFrames(stats);
        // With 100 frames at the last tick, 103 now means no picture and 104 means a picture. A
        // total that fell, as after new media, also counts as none.
        const bool picture = frames >= call->lastFramesDecoded + pictureFrames;
        call->lastFramesDecoded = frames;
        // Only a change is reported, not each tick.
        if (call->picture != picture) {
            call->picture = picture;
            emitEvent(VideoRemotePicture{callId, picture});
        }
    }
    // The watch goes on unless it was restarted meanwhile.
    if (!call->pictureTimer)
        scheduleTick(*call, callId);
}

} // namespace vq

#include "sip_video_sessions.moc"
