#pragma once
// The video side of every SIP call of the phone engine: opens the camera, adds or ends the video line
// by renegotiating the call (re-INVITE), answers the other side's video offers (inactive until this
// side accepts), watches whether a remote picture arrives and carries the video signal in MESSAGE
// requests of the call's dialog.
//
// The media sessions are told what to write for video and gate the camera themselves; this object
// only decides. Everything runs on the UI thread; every event is emitted there.

#include "core/clock.h"
#include "core/task_guard.h"
#include "features/phone/video/video_call_engine.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace vq {

namespace sip {
class Session;
}
namespace media {
class MediaSession;
}
// What the video sessions read of the line that holds the calls (the phone engine, or a test peer).
struct VideoLine {
    // The keys of the calls the line holds.
    std::function<QStringList()> callIds;
    // Whether the line's phone session came without ICE servers (the company network).
    std::function<bool()> companyNetwork;
};

class SipVideoSessions final : public VideoCallEngine {
    Q_OBJECT
public:
    // Up to this many renegotiation attempts while the call is busy with another exchange, this far
    // apart; a started renegotiation gets this long to complete.
    static constexpr int renegotiationAttempts = 40;
    static constexpr std::chrono::milliseconds attemptInterval{200};
    static constexpr std::chrono::milliseconds renegotiationLimit{10000};
    // The picture watch: a tick every 2 s; a picture arrives when at least 4 frames were decoded since.
    static constexpr std::chrono::milliseconds pictureInterval{2000};
    static constexpr quint64 pictureFrames = 4;

    SipVideoSessions(VideoLine line, Clock &clock, QObject *parent = nullptr);
    ~SipVideoSessions() override;

    Task<VideoStartResult> requestVideo(QString callId) override;
    Task<VideoStartResult> acceptVideo(QString callId) override;
    Task<> endVideo(QString callId) override;
    void sendSignal(const QString &callId, const VideoSignal &signal) override;
    void setCameraOn(const QString &callId, bool on) override;
    Task<> switchCamera(QString callId) override;
    std::optional<VideoStreams> streams(const QString &callId) const override;
    std::optional<QString> currentCallId() const override;
    bool companyNetwork() const override;
    QImage frame(const QString &stream) const override;

    // The engine's side: a session was created (before the call is reported), ended, a MESSAGE of
    // its dialog arrived, the engine stopped.
    void attach(const QString &callId, sip::Session *session, media::MediaSession *media);
    void detach(const QString &callId);
    void receiveMessage(const QString &callId, const QByteArray &body);
    void reset();

    enum class Role { None, Requester, PeerPending, Peer };
    Role role(const QString &callId) const;

private:
    struct VideoCall;

    VideoCall *find(const QString &callId) const;
    // The media of a stream key ("<call>/local" or "<call>/remote"); null when gone.
    media::MediaSession *mediaOfStream(const QString &stream, bool *remote) const;
    Task<> onInDialogOffer(QString callId);
    Task<bool> renegotiate(QString callId);
    void stopOwnVideo(VideoCall &call);
    void watchPicture(const QString &callId);
    void scheduleTick(VideoCall &call, const QString &callId);
    void stopWatch(VideoCall &call);
    Task<> pictureTick(QString callId);
    void release(VideoCall &call);
    void emitEvent(VideoEngineEvent event) { Q_EMIT videoEvent(event); }

    VideoLine m_line;
    Clock &m_clock;
    QHash<QString, std::shared_ptr<VideoCall>> m_calls;
    TaskGuard m_tasks;
};

} // namespace vq
