// MediaSession over the media engine's session (media_engine.h): the engine is loaded with the first
// session, each step goes to the engine's session and each of its reports comes back as this class's
// signal. When the module cannot be loaded, the session fails every step as a missing media stack does.
#include "features/phone/media/media_session.h"

namespace vq::media {

namespace {

// The stateChanged handler and state() convert between the two enums with a plain static_cast, so
// equal values are what makes those casts right. Only the enumerators listed here are compared: a
// state added to both enums needs its own line.
static_assert(int(MediaSession::State::New) == int(SessionState::New)
              && int(MediaSession::State::Connecting) == int(SessionState::Connecting)
              && int(MediaSession::State::Connected) == int(SessionState::Connected)
              && int(MediaSession::State::Failed) == int(SessionState::Failed)
              && int(MediaSession::State::Closed) == int(SessionState::Closed));

// The reason is taken by value, so the coroutine frame owns its copy and the text stays valid even
// if the session that made the task is gone before the body runs.
Task<QString> failedDescription(QString why)
{
    throw MediaException(MediaError::Pipeline, why);
    // Never reached, but it makes the function a coroutine: the exception goes to the task's
    // promise. Without it the throw would come straight out of the call to createOffer() or
    // createAnswer().
    co_return QString();
}

// The same for the steps that give no result; here too the co_return after the throw is what keeps
// this a coroutine.
Task<> failedStep(QString why)
{
    throw MediaException(MediaError::Pipeline, why);
    co_return;
}

// Statistics are the one asynchronous step that does not fail here: a caller that polls them gets
// zero counters and empty lists, and needs no exception handling for this case.
Task<MediaStats> noStats() { co_return MediaStats{}; }

// The session of a process whose media engine could not be loaded.
class UnavailableSession final : public EngineSession {
public:
    // The reason is wrapped once, so every failing step carries the same full sentence in its
    // exception.
    explicit UnavailableSession(QString why)
        : m_why(QStringLiteral("The media engine is not available: %1").arg(why))
    {
    }

    Task<QString> createOffer() override { return failedDescription(m_why); }
    Task<> setRemoteAnswer(QString) override { return failedStep(m_why); }
    Task<> setRemoteOffer(QString) override { return failedStep(m_why); }
    Task<QString> createAnswer() override { return failedDescription(m_why); }
    Task<QString> createAnswer(QString) override { return failedDescription(m_why); }
    // Nothing to take back, since createOffer() never yields an offer here.
    void abandonOffer() override { }

    // The setters of this class keep nothing: after setHeld(true), isHeld() is still false, so a
    // caller must not count on reading back what it set.
    void setHeld(bool) override { }
    bool isHeld() const override { return false; }
    bool isRemoteHeld() const override { return false; }
    MediaDirection localDirection() const override { return MediaDirection::SendRecv; }
    void setMuted(bool) override { }
    bool isMuted() const override { return false; }
    bool sendDtmf(const QString &) override { return false; }

    Task<MediaStats> stats() override { return noStats(); }
    // Returned by reference, so the value has to be a member; it stays default-constructed, as
    // does m_arrivals.
    const DescriptionTimes &lastDescriptionTimes() const override { return m_times; }
    const MediaArrivals &arrivals() const override { return m_arrivals; }
    PlayoutStats adaptPlayoutDelay() override { return {}; }
    PlayoutStats playoutStats() const override { return {}; }
    // Failed from the start and still so after close(). This class holds no event handlers, so no
    // stateChanged or failed signal announces it: the owner learns of it from state(),
    // failedWith() or the exception of a step.
    SessionState state() const override { return SessionState::Failed; }
    std::optional<MediaError> failedWith() const override { return MediaError::Pipeline; }

    // Refused through the return value alone; cameraFailed is not emitted.
    bool openCamera() override { return false; }
    void closeCamera() override { }
    bool hasCamera() const override { return false; }
    void setCameraEnabled(bool) override { }
    bool isCameraEnabled() const override { return false; }
    void setVideoDirection(std::optional<MediaDirection>) override { }
    std::optional<MediaDirection> videoDirection() const override { return std::nullopt; }
    bool hasVideoLine() const override { return false; }
    bool videoSendAllowed() const override { return false; }
    QString remoteDescription() const override { return {}; }
    bool remoteOffersVideo() const override { return false; }
    quint64 framesDecoded() const override { return 0; }
    QImage remoteFrame() const override { return {}; }
    QImage localFrame() const override { return {}; }

    void close() override { }

private:
    QString m_why;
    DescriptionTimes m_times;
    MediaArrivals m_arrivals;
};

} // namespace

// Chooses the implementation for the life of this object. Both branches set m_engine, and the
// methods below use it without a null check.
MediaSession::MediaSession(IceServers iceServers, MediaOptions options, QObject *parent)
    : QObject(parent)
{
    MediaEngine *engine = mediaEngine();
    if (!engine) {
        // A failed signal from here would reach nobody, because no receiver can be connected while
        // the constructor runs.
        m_engine = std::make_unique<UnavailableSession>(mediaEngineError());
        return;
    }
    // The handlers capture a bare pointer to this object, so the engine's session must not call
    // them once it is gone; the destructor sees to that order. They are filled in before
    // openSession() because the struct is moved into it.
    MediaSessionEvents events;
    events.stateChanged = [this](SessionState state) { Q_EMIT stateChanged(static_cast<State>(state)); };
    events.connected = [this] { Q_EMIT connected(); };
    events.firstPacketArrived = [this] { Q_EMIT firstPacketArrived(); };
    events.audioStarted = [this] { Q_EMIT audioStarted(); };
    events.dtmfReceived = [this](const QString &tone) { Q_EMIT dtmfReceived(tone); };
    events.dtmfEnded = [this](const ReceivedTone &tone) { Q_EMIT dtmfEnded(tone); };
    events.toneHeard = [this](const QString &tone) { Q_EMIT toneHeard(tone); };
    events.remoteVideoStarted = [this] { Q_EMIT remoteVideoStarted(); };
    events.remoteFrameReady = [this] { Q_EMIT remoteFrameReady(); };
    events.localFrameReady = [this] { Q_EMIT localFrameReady(); };
    events.cameraFailed = [this](const QString &detail) { Q_EMIT cameraFailed(detail); };
    events.failed = [this](MediaError error, const QString &detail) { Q_EMIT failed(error, detail); };
    m_engine = engine->openSession(std::move(iceServers), std::move(options), std::move(events));
}

MediaSession::~MediaSession()
{
    // Closed while this object is whole: its last signals reach their receivers as before.
    m_engine->close();
    // Released in the body rather than with the members, so that this object is still a complete
    // MediaSession should a handler run during the release.
    m_engine.reset();
}

// The steps hand on the engine's task without awaiting it, so its result or exception reaches the
// caller directly.
Task<QString> MediaSession::createOffer() { return m_engine->createOffer(); }
Task<> MediaSession::setRemoteAnswer(QString sdp) { return m_engine->setRemoteAnswer(std::move(sdp)); }
Task<> MediaSession::setRemoteOffer(QString remoteOffer) { return m_engine->setRemoteOffer(std::move(remoteOffer)); }
Task<QString> MediaSession::createAnswer() { return m_engine->createAnswer(); }
Task<QString> MediaSession::createAnswer(QString remoteOffer) { return m_engine->createAnswer(std::move(remoteOffer)); }
void MediaSession::abandonOffer() { m_engine->abandonOffer(); }

void MediaSession::setHeld(bool held) { m_engine->setHeld(held); }
bool MediaSession::isHeld() const { return m_engine->isHeld(); }
bool MediaSession::isRemoteHeld() const { return m_engine->isRemoteHeld(); }
MediaDirection MediaSession::localDirection() const { return m_engine->localDirection(); }
void MediaSession::setMuted(bool muted) { m_engine->setMuted(muted); }
bool MediaSession::isMuted() const { return m_engine->isMuted(); }
bool MediaSession::sendDtmf(const QString &tones) { return m_engine->sendDtmf(tones); }

Task<MediaStats> MediaSession::stats() { return m_engine->stats(); }
// The reference points into what m_engine holds, as that of arrivals() does: a caller that needs
// the values after this session is destroyed must copy them.
const DescriptionTimes &MediaSession::lastDescriptionTimes() const { return m_engine->lastDescriptionTimes(); }
const MediaArrivals &MediaSession::arrivals() const { return m_engine->arrivals(); }
PlayoutStats MediaSession::adaptPlayoutDelay() { return m_engine->adaptPlayoutDelay(); }
PlayoutStats MediaSession::playoutStats() const { return m_engine->playoutStats(); }
MediaSession::State MediaSession::state() const { return static_cast<State>(m_engine->state()); }
std::optional<MediaError> MediaSession::failedWith() const { return m_engine->failedWith(); }

bool MediaSession::openCamera() { return m_engine->openCamera(); }
void MediaSession::closeCamera() { m_engine->closeCamera(); }
bool MediaSession::hasCamera() const { return m_engine->hasCamera(); }
void MediaSession::setCameraEnabled(bool on) { m_engine->setCameraEnabled(on); }
bool MediaSession::isCameraEnabled() const { return m_engine->isCameraEnabled(); }
void MediaSession::setVideoDirection(std::optional<MediaDirection> direction)
{
    m_engine->setVideoDirection(direction);
}
std::optional<MediaDirection> MediaSession::videoDirection() const { return m_engine->videoDirection(); }
bool MediaSession::hasVideoLine() const { return m_engine->hasVideoLine(); }
bool MediaSession::videoSendAllowed() const { return m_engine->videoSendAllowed(); }
QString MediaSession::remoteDescription() const { return m_engine->remoteDescription(); }
bool MediaSession::remoteOffersVideo() const { return m_engine->remoteOffersVideo(); }
quint64 MediaSession::framesDecoded() const { return m_engine->framesDecoded(); }
QImage MediaSession::remoteFrame() const { return m_engine->remoteFrame(); }
QImage MediaSession::localFrame() const { return m_engine->localFrame(); }

// m_engine stays set, so the getters can still be called afterwards. The destructor closes again,
// so an engine session's close() has to accept a second call.
void MediaSession::close() { m_engine->close(); }

} // namespace vq::media
