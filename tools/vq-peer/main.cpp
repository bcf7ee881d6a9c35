// vq-peer: colleagues on the phone line for local runs and the tests, on our own SIP user agent and
// WebRTC media. Each user given with --user registers with the SIP server and then
//   - answers an incoming call after a ring (or answers busy, or never, as its mode says),
//   - reports the tones it receives and sends tones on command, and the tones it hears in the sound
//     (as a person on a browser would: telephone-events played as tones, gaps filled with the last
//     sound), so that two presses sent too close together are heard as one,
//   - follows a transfer request (REFER), with Replaces when it asks for one,
//   - answers at once a call that replaces one of its calls, and ends the replaced call,
//   - calls a number or hangs up on command,
//   - takes video with a test-pattern camera: answers the other side's request as its video mode
//     says, and asks for video, turns its camera off and on and leaves video on command.
// Commands come one a line on standard input; reports go one a line to standard output:
//   mode <user> answer|busy|silent       how the user takes the next incoming calls (default answer)
//   video <user> accept|wait|decline|silent|refuse
//                                        how the user answers a request for video (default accept:
//                                        "seen", the camera on after a ring, "accepted"; wait: "seen",
//                                        then the camera on at acceptvideo; decline: "seen" then
//                                        "declined"; silent: no signal, as a desk phone; refuse: every
//                                        re-INVITE refused with 488)
//   acceptvideo <user>                   turns the camera on for the request shown
//   call <user> <number>                 rings a number (the app, say)
//   tones <user> <tones>                 sends tones in the user's connected call
//   askvideo <user>                      asks for video in the user's connected call
//   camera <user> on|off                 turns the camera on or off while video runs
//   endvideo <user>                      leaves video, back to voice
//   stats <user>                         reports the media counts of the user's connected call
//   hangup <user>                        ends every call of the user
//   quit
// Reports: "registered <user>", "failed <user> <status>", "incoming <user> <from>", "ringing <user>",
// "confirmed <user> <call-id>", "tone <user> <tone>" (an event), "heard <user> <tone>" (in the sound),
// "refer <user> <target> [<replaced call-id>]", "replaced <user> <call-id>", "ended <user> <cause>",
// "video <user> offered|withdrawn", "video <user> asked|accepted started|nocamera|failed",
// "signal <user> <event> [<reason>|on|off]",
// "picture <user> yes|no", "stats <user> <video frames decoded> <audio packets received> <video packets sent>",
// "transport <user> connecting|connected|disconnected" (the user's connection to the SIP server).

#include "core/clock.h"
#include "core/detached_task.h"
#include "core/task_guard.h"
#include "features/phone/media/media_session.h"
#include "features/phone/media_sdp_provider.h"
#include "features/phone/sip/refer.h"
#include "features/phone/sip/user_agent.h"
#include "features/phone/video/sip_video_sessions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QTimer>

#include <iostream>
#include <memory>
#include <unistd.h>

using namespace vq;

namespace {

void report(const QString &line) { std::cout << line.toStdString() << std::endl; }

enum class Mode { Answer, Busy, Silent };
enum class VideoMode { Accept, Wait, Decline, Silent, Refuse };

QString startResultName(VideoStartResult result)
{
    switch (result) {
    case VideoStartResult::Started:
        return QStringLiteral("started");
    case VideoStartResult::NoCamera:
        return QStringLiteral("nocamera");
    case VideoStartResult::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QString transportStateName(sip::TransportState state)
{
    switch (state) {
    case sip::TransportState::Connecting:
        return QStringLiteral("connecting");
    case sip::TransportState::Connected:
        return QStringLiteral("connected");
    case sip::TransportState::Disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

struct PeerOptions {
    QUrl server;
    QString domain;
    std::optional<QSslConfiguration> tls;
    int ringMs = 1000;
    bool loopback = false;
    media::CameraSource camera = media::CameraSource::Test;
};

// One registered colleague.
class PeerUser : public QObject {
public:
    PeerUser(Clock &clock, const PeerOptions &options, QString user, QString password, QString name)
        : m_options(options)
        , m_user(std::move(user))
        , m_ua(clock)
        , m_video(VideoLine{[this] { return callKeys(); }, [] { return true; }}, clock)
    {
        sip::UserAgentSettings settings;
        settings.webSocketUrl = options.server;
        settings.addressOfRecord = uri(m_user);
        settings.authorizationUser = m_user;
        settings.password = std::move(password);
        settings.contactUri = uri(m_user);
        settings.displayName = std::move(name);
        settings.userAgent = QStringLiteral("vq-peer");
        settings.sslConfiguration = options.tls;
        connect(&m_ua, &sip::UserAgent::registered, this, [this] { report(QStringLiteral("registered ") + m_user); });
        connect(&m_ua, &sip::UserAgent::registrationFailed, this, [this](int status, const QString &) {
            report(QStringLiteral("failed %1 %2").arg(m_user).arg(status));
        });
        connect(&m_ua, &sip::UserAgent::transportStateChanged, this, [this](sip::TransportState state) {
            report(QStringLiteral("transport %1 %2").arg(m_user, transportStateName(state)));
        });
        connect(&m_ua, &sip::UserAgent::newSession, this, &PeerUser::onSession);
        connect(&m_video, &VideoCallEngine::videoEvent, this, &PeerUser::onVideoEvent);
        m_ua.start(settings);
    }
    ~PeerUser() override { m_tasks.end(); }

    void setMode(Mode mode) { m_mode = mode; }
    void setVideoMode(VideoMode mode) { m_videoMode = mode; }

    void call(const QString &number)
    {
        sip::CallOptions options;
        options.sdpProvider = newMedia();
        if (!m_ua.call(uri(number), std::move(options)))
            report(QStringLiteral("failed %1 call").arg(m_user));
    }

    void sendTones(const QString &tones)
    {
        for (const auto &session : m_ua.sessions()) {
            if (session->isEstablished())
                mediaOf(session)->sendDtmf(tones);
        }
    }

    void hangUp()
    {
        for (const auto &session : m_ua.sessions())
            session->terminate();
    }

    void acceptVideo()
    {
        if (const auto call = connectedCall())
            runDetached(accept(*call), "Accepting video");
    }

    void askForVideo()
    {
        if (const auto call = connectedCall())
            runDetached(ask(*call), "Asking for video");
    }

    void setCamera(bool on)
    {
        const auto call = connectedCall();
        if (!call)
            return;
        m_video.setCameraOn(*call, on);
        m_video.sendSignal(*call, VideoSignal::camera(on));
    }

    // Leaves video as the app does: the side that accepted says "ended", the side that asked
    // renegotiates without video.
    void endVideo()
    {
        const auto call = connectedCall();
        if (!call)
            return;
        if (m_video.role(*call) == SipVideoSessions::Role::Peer)
            m_video.sendSignal(*call, VideoSignal{VideoSignalEvent::Ended, {}, {}});
        runDetached(m_video.endVideo(*call), "Leaving video");
    }

    void reportStats()
    {
        if (const auto call = connectedCall())
            runDetached(statsOf(*call), "Reading the media counts");
    }

private:
    QString uri(const QString &user) const { return QStringLiteral("sip:%1@%2").arg(user, m_options.domain); }

    std::shared_ptr<MediaSdpProvider> newMedia() const
    {
        media::MediaOptions options;
        options.audio = media::AudioEndpoints::Test;
        options.loopbackOnlyForTests = m_options.loopback;
        options.camera = m_options.camera;
        options.hearTones = true;
        auto provider =
            std::make_shared<MediaSdpProvider>(std::make_unique<media::MediaSession>(media::IceServers{}, options));
        connect(provider->media(), &media::MediaSession::dtmfReceived, this,
                [this](const QString &tone) { report(QStringLiteral("tone %1 %2").arg(m_user, tone)); });
        connect(provider->media(), &media::MediaSession::toneHeard, this,
                [this](const QString &tone) { report(QStringLiteral("heard %1 %2").arg(m_user, tone)); });
        return provider;
    }

    static media::MediaSession *mediaOf(sip::Session *session)
    {
        const auto provider = std::dynamic_pointer_cast<MediaSdpProvider>(session->sdpProvider());
        return provider ? provider->media() : nullptr;
    }

    QStringList callKeys() const
    {
        QStringList keys;
        for (const auto &session : m_ua.sessions()) {
            if (!session->isEnded())
                keys.append(session->id());
        }
        return keys;
    }

    // The key of the user's first established call.
    std::optional<QString> connectedCall() const
    {
        for (const auto &session : m_ua.sessions()) {
            if (session->isEstablished())
                return session->id();
        }
        return std::nullopt;
    }

    sip::Session *sessionOf(const QString &key) const
    {
        for (const auto &session : m_ua.sessions()) {
            if (session->id() == key)
                return session;
        }
        return nullptr;
    }

    void onVideoEvent(const VideoEngineEvent &event)
    {
        std::visit(
            [this](const auto &e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, VideoOffered>) {
                    report(QStringLiteral("video %1 offered").arg(m_user));
                    answerOffer(e.callId);
                } else if constexpr (std::is_same_v<E, VideoWithdrawn>) {
                    report(QStringLiteral("video %1 withdrawn").arg(m_user));
                } else if constexpr (std::is_same_v<E, VideoRemotePicture>) {
                    report(QStringLiteral("picture %1 %2").arg(m_user, e.picture ? u"yes" : u"no"));
                } else if constexpr (std::is_same_v<E, VideoSignalReceived>) {
                    onSignal(e.callId, e.signal);
                }
            },
            event);
    }

    void onSignal(const QString &call, const VideoSignal &signal)
    {
        QString line = QStringLiteral("signal %1 %2").arg(m_user, wireName(signal.event));
        if (signal.reason)
            line += u' ' + wireName(*signal.reason);
        if (signal.on)
            line += *signal.on ? QStringLiteral(" on") : QStringLiteral(" off");
        report(line);
        // The other side declined or left: this side's video ends with it.
        if (signal.event == VideoSignalEvent::Declined || signal.event == VideoSignalEvent::Ended)
            runDetached(m_video.endVideo(call), "Leaving video");
    }

    void answerOffer(const QString &call)
    {
        switch (m_videoMode) {
        case VideoMode::Silent:
        case VideoMode::Refuse:
            return;
        case VideoMode::Decline:
            m_video.sendSignal(call, VideoSignal{VideoSignalEvent::Seen, {}, {}});
            m_video.sendSignal(call, VideoSignal::declined(VideoDeclineReason::User));
            runDetached(m_video.endVideo(call), "Declining video");
            return;
        case VideoMode::Wait:
            m_video.sendSignal(call, VideoSignal{VideoSignalEvent::Seen, {}, {}});
            return;
        case VideoMode::Accept:
            m_video.sendSignal(call, VideoSignal{VideoSignalEvent::Seen, {}, {}});
            // As a person would: a moment later.
            QTimer::singleShot(m_options.ringMs, this, [this, call] { runDetached(accept(call), "Accepting video"); });
            return;
        }
    }

    Task<> accept(QString call)
    {
        if (m_video.role(call) != SipVideoSessions::Role::PeerPending)
            co_return;
        const VideoStartResult result = co_await m_tasks(m_video.acceptVideo(call));
        report(QStringLiteral("video %1 accepted %2").arg(m_user, startResultName(result)));
        if (result == VideoStartResult::Started) {
            m_video.sendSignal(call, VideoSignal{VideoSignalEvent::Accepted, {}, {}});
            co_return;
        }
        const auto reason =
            result == VideoStartResult::NoCamera ? VideoDeclineReason::Camera : VideoDeclineReason::User;
        m_video.sendSignal(call, VideoSignal::declined(reason));
        co_await m_tasks(m_video.endVideo(call));
    }

    Task<> ask(QString call)
    {
        const VideoStartResult result = co_await m_tasks(m_video.requestVideo(call));
        report(QStringLiteral("video %1 asked %2").arg(m_user, startResultName(result)));
    }

    Task<> statsOf(QString call)
    {
        sip::Session *session = sessionOf(call);
        const QPointer<media::MediaSession> media = session ? mediaOf(session) : nullptr;
        if (!media)
            co_return;
        const media::MediaStats stats = co_await m_tasks(media->stats());
        report(QStringLiteral("stats %1 %2 %3 %4")
                   .arg(m_user)
                   .arg(media ? media->framesDecoded() : 0)
                   .arg(stats.audioPacketsReceived)
                   .arg(stats.videoPacketsSent));
    }

    void onSession(sip::Session *session)
    {
        const QPointer<sip::Session> call(session);
        const QString key = session->id();
        connect(session, &sip::Session::confirmed, this,
                [this, call] { report(QStringLiteral("confirmed %1 %2").arg(m_user, call->callId())); });
        connect(session, &sip::Session::ended, this, [this, key](const sip::EndInfo &info) {
            m_video.detach(key);
            report(QStringLiteral("ended %1 %2").arg(m_user, info.cause));
        });
        connect(session, &sip::Session::referReceived, this,
                [this](std::shared_ptr<sip::IncomingRefer> refer) { follow(std::move(refer)); });
        connect(session, &sip::Session::messageReceived, this,
                [this, key](const QString &, const QByteArray &body) { m_video.receiveMessage(key, body); });
        connect(session, &sip::Session::reinviteReceived, this,
                [this](std::shared_ptr<sip::IncomingReinvite> reinvite) {
                    if (m_videoMode == VideoMode::Refuse)
                        reinvite->reject(488);
                });
        if (session->direction() == sip::Direction::Outgoing) {
            m_video.attach(key, session, mediaOf(session));
            return;
        }
        session->setSdpProvider(newMedia());
        m_video.attach(key, session, mediaOf(session));
        if (const QPointer<sip::Session> replaced = session->replacedSession()) {
            // A transfer completes here: the new call takes the old one's place at once.
            report(QStringLiteral("replaced %1 %2").arg(m_user, replaced->callId()));
            connect(session, &sip::Session::confirmed, this, [replaced] {
                if (replaced)
                    replaced->terminate();
            });
            session->answer();
            return;
        }
        report(QStringLiteral("incoming %1 %2").arg(m_user, session->remoteUser()));
        switch (m_mode) {
        case Mode::Busy:
            session->terminate(486);
            return;
        case Mode::Silent:
            report(QStringLiteral("ringing ") + m_user);
            return;
        case Mode::Answer:
            report(QStringLiteral("ringing ") + m_user);
            QTimer::singleShot(m_options.ringMs, this, [call] {
                if (call && call->state() == sip::SessionState::Ringing)
                    call->answer();
            });
            return;
        }
    }

    // Calls whom the transfer names, with Replaces when asked, and reports the outcome to the sender.
    void follow(std::shared_ptr<sip::IncomingRefer> refer)
    {
        const auto replaces = refer->replaces();
        report(QStringLiteral("refer %1 %2%3")
                   .arg(m_user, refer->target(), replaces ? QStringLiteral(" ") + replaces->callId : QString()));
        sip::CallOptions options;
        options.sdpProvider = newMedia();
        options.replaces = replaces;
        refer->accept();
        sip::Session *call = m_ua.call(refer->target(), std::move(options));
        if (!call) {
            refer->notify(503, QStringLiteral("Service Unavailable"));
            return;
        }
        refer->follow(call);
    }

    const PeerOptions &m_options;
    QString m_user;
    sip::UserAgent m_ua;
    SipVideoSessions m_video;
    Mode m_mode = Mode::Answer;
    VideoMode m_videoMode = VideoMode::Accept;
    TaskGuard m_tasks;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vq-peer"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Colleagues on the phone line: answers, transfers, sends tones."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("server"), QStringLiteral("SIP WebSocket address (wss://...)."), QStringLiteral("url")});
    parser.addOption({QStringLiteral("ca"),
                      QStringLiteral("PEM file of the authority the server's certificate chains to."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("domain"), QStringLiteral("SIP domain of the users (default velloquin.test)."),
                      QStringLiteral("domain"), QStringLiteral("velloquin.test")});
    parser.addOption({QStringLiteral("user"),
                      QStringLiteral("A colleague: number:password[:display name]; repeatable."),
                      QStringLiteral("user")});
    parser.addOption({QStringLiteral("ring-ms"),
                      QStringLiteral("How long a call rings before it is answered (default 1000)."),
                      QStringLiteral("ms"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("loopback"), QStringLiteral("Media on 127.0.0.1 only (tests).")});
    parser.addOption({QStringLiteral("camera"),
                      QStringLiteral("The users' camera: test (a moving pattern, default) or none."),
                      QStringLiteral("camera"), QStringLiteral("test")});
    parser.process(app);

    PeerOptions options;
    options.server = QUrl(parser.value(QStringLiteral("server")));
    options.domain = parser.value(QStringLiteral("domain"));
    options.ringMs = parser.value(QStringLiteral("ring-ms")).toInt();
    options.loopback = parser.isSet(QStringLiteral("loopback"));
    if (parser.value(QStringLiteral("camera")) == u"none")
        options.camera = media::CameraSource::None;
    if (parser.isSet(QStringLiteral("ca"))) {
        const auto authorities = QSslCertificate::fromPath(parser.value(QStringLiteral("ca")));
        if (authorities.isEmpty()) {
            std::cerr << "vq-peer: no certificate in " << parser.value(QStringLiteral("ca")).toStdString() << std::endl;
            return 2;
        }
        auto tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(authorities);
        options.tls = tls;
    }
    if (!options.server.isValid() || parser.values(QStringLiteral("user")).isEmpty()) {
        std::cerr << "vq-peer: --server and at least one --user are needed" << std::endl;
        return 2;
    }

    SystemClock clock;
    QHash<QString, std::shared_ptr<PeerUser>> users;
    try {
        for (const QString &spec : parser.values(QStringLiteral("user"))) {
            const QStringList parts = spec.split(u':');
            if (parts.size() < 2) {
                std::cerr << "vq-peer: --user wants number:password" << std::endl;
                return 2;
            }
            const QString name = parts.size() > 2 ? parts.mid(2).join(u':') : QStringLiteral("Colleague ") + parts[0];
            users.insert(parts[0], std::make_shared<PeerUser>(clock, options, parts[0], parts[1], name));
        }
    } catch (const sip::Error &e) {
        std::cerr << "vq-peer: " << e.what() << std::endl;
        return 2;
    }

    const auto command = [&](const QString &line) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            return;
        if (words[0] == u"quit") {
            QCoreApplication::quit();
            return;
        }
        const auto user = words.size() > 1 ? users.value(words[1]) : nullptr;
        if (!user) {
            report(QStringLiteral("error unknown user"));
            return;
        }
        const QString argument = words.size() > 2 ? words[2] : QString();
        if (words[0] == u"mode" && argument == u"answer")
            user->setMode(Mode::Answer);
        else if (words[0] == u"mode" && argument == u"busy")
            user->setMode(Mode::Busy);
        else if (words[0] == u"mode" && argument == u"silent")
            user->setMode(Mode::Silent);
        else if (words[0] == u"video" && argument == u"accept")
            user->setVideoMode(VideoMode::Accept);
        else if (words[0] == u"video" && argument == u"wait")
            user->setVideoMode(VideoMode::Wait);
        else if (words[0] == u"acceptvideo")
            user->acceptVideo();
        else if (words[0] == u"video" && argument == u"decline")
            user->setVideoMode(VideoMode::Decline);
        else if (words[0] == u"video" && argument == u"silent")
            user->setVideoMode(VideoMode::Silent);
        else if (words[0] == u"video" && argument == u"refuse")
            user->setVideoMode(VideoMode::Refuse);
        else if (words[0] == u"askvideo")
            user->askForVideo();
        else if (words[0] == u"camera" && (argument == u"on" || argument == u"off"))
            user->setCamera(argument == u"on");
        else if (words[0] == u"endvideo")
            user->endVideo();
        else if (words[0] == u"stats")
            user->reportStats();
        else if (words[0] == u"call" && !argument.isEmpty())
            user->call(argument);
        else if (words[0] == u"tones" && !argument.isEmpty())
            user->sendTones(argument);
        else if (words[0] == u"hangup")
            user->hangUp();
        else
            report(QStringLiteral("error unknown command"));
    };
    // Commands, a line each; the end of the input leaves the peer running until it is ended.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, qsizetype(n));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            command(QString::fromUtf8(pending.left(end)).trimmed());
            pending.remove(0, end + 1);
        }
    });
    return app.exec();
}
