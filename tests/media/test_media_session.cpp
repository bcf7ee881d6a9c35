// Two media sessions in one process negotiate with each other over real WebRTC on loopback: the
// SDP text they produce is handed across as SIP would carry it.

#include "features/phone/media/audio_devices.h"
#include "features/phone/media/engine/sdp_edit.h"
#include "features/phone/media/media_session.h"
#include "jittery_relay.h"
#include "video_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <QCoroTask>

#include <memory>
#include <optional>

using namespace vq::media;
using namespace std::chrono_literals;

namespace {

constexpr int kConnectMs = 15000;
// Generous: several sanitizer builds may run at once on a loaded machine.
constexpr int kFlowMs = 30000;
const QString kTurnUser = QStringLiteral("vq@user");
const QString kTurnCredential = QStringLiteral("p@ss/w:rd?");

MediaOptions testOptions(double toneHz)
{
    MediaOptions options;
    options.audio = AudioEndpoints::Test;
    options.testToneHz = toneHz;
    options.loopbackOnlyForTests = true;
    options.camera = CameraSource::Test;
    return options;
}

// Runs a step to its end; `error` tells how it failed, if it did.
template <typename T> T finish(vq::Task<T> task, std::optional<MediaError> *error = nullptr)
{
    T value{};
    bool done = false;
    auto run = [&]() -> vq::Task<> {
        try {
            value = co_await std::move(task);
        } catch (const MediaException &e) {
            if (error)
                *error = e.error();
            else
                qWarning("step failed: %s", e.what());
        }
        done = true;
    };
    auto running = run();
    if (!done)
        (void)QTest::qWaitFor([&] { return done; }, 20000);
    return value;
}

struct Nothing { };
vq::Task<Nothing> asValue(vq::Task<> task)
{
    co_await std::move(task);
    co_return Nothing{};
}

void finish(vq::Task<> task, std::optional<MediaError> *error = nullptr) { finish(asValue(std::move(task)), error); }

template <typename T> std::optional<MediaError> errorOf(vq::Task<T> task)
{
    std::optional<MediaError> error;
    finish(std::move(task), &error);
    return error;
}

MediaStats statsOf(MediaSession &session) { return finish(session.stats()); }

QString audioDirection(const QString &sdp)
{
    for (const char *direction : {"sendrecv", "sendonly", "recvonly", "inactive"}) {
        if (sdp.contains(QStringLiteral("a=%1\r\n").arg(QLatin1String(direction))))
            return QLatin1String(direction);
    }
    return QStringLiteral("none");
}

// Waits until the session has sent and received more packets than given.
bool flows(MediaSession &session, quint64 sentAbove, quint64 receivedAbove)
{
    return QTest::qWaitFor(
        [&] {
            const MediaStats stats = statsOf(session);
            return stats.packetsSent > sentAbove && stats.packetsReceived > receivedAbove;
        },
        kFlowMs);
}

// Waits until the session received 25 more audio packets than now (the other side's audio reaches
// it); "both ways" checks both sessions. What a session reports of its own sending can go back when
// its sources change, and a video stream's figures go when its line ends: received audio alone.
bool audioFlows(MediaSession &session)
{
    const quint64 before = statsOf(session).audioPacketsReceived;
    quint64 now = before;
    const bool flowed = QTest::qWaitFor(
        [&] {
            now = statsOf(session).audioPacketsReceived;
            return now > before + 25;
        },
        kFlowMs);
    if (!flowed)
        qWarning("audio received %llu -> %llu", before, now);
    return flowed;
}

// The callee hears tones in the caller's sound as a browser does (MediaOptions::hearTones).
MediaOptions listeningOptions(double toneHz)
{
    MediaOptions options = testOptions(toneHz);
    options.hearTones = true;
    return options;
}

struct Call {
    explicit Call(MediaOptions calleeOptions = testOptions(660))
        : callee{{}, calleeOptions}
    {
    }
    MediaSession caller{{}, testOptions(440)};
    MediaSession callee;
    QString offer;
    QString answer;

    void negotiate()
    {
        offer = finish(caller.createOffer());
        answer = finish(callee.createAnswer(offer));
        finish(caller.setRemoteAnswer(answer));
    }
    bool connect()
    {
        negotiate();
        return QTest::qWaitFor(
            [&] {
                return caller.state() == MediaSession::State::Connected
                    && callee.state() == MediaSession::State::Connected;
            },
            kConnectMs);
    }
    // One re-INVITE: `from` offers, the other answers.
    std::pair<QString, QString> reinvite(MediaSession &from)
    {
        MediaSession &to = &from == &caller ? callee : caller;
        const QString reoffer = finish(from.createOffer());
        const QString reanswer = finish(to.createAnswer(reoffer));
        finish(from.setRemoteAnswer(reanswer));
        return {reoffer, reanswer};
    }
};

// The video line's port and direction as a description writes them ("none" without a video line).
QString videoOf(const QString &sdp)
{
    const auto line = sdp::videoLine(sdp);
    if (!line)
        return QStringLiteral("none");
    return line->port == 0 ? QStringLiteral("ended") : sdp::directionName(line->direction);
}

// Waits until the session decoded more than ten more of the other side's video frames.
// A server the test started is gone before the next test begins, killed if it does not end when asked.
void endServer(QProcess &server)
{
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(-1);
    }
}

bool picturesArrive(MediaSession &session)
{
    return vq::test::countGrows([&] { return session.framesDecoded(); }, 10, kFlowMs);
}

// Pictures from `sender` stop reaching `receiver`.
bool picturesStop(MediaSession &receiver, MediaSession &sender)
{
    return vq::test::picturesStop([&] { return statsOf(sender).videoPacketsSent; },
                                  [&] { return receiver.framesDecoded(); }, kFlowMs);
}

} // namespace

class TestMediaSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offerAndAnswerAreCompleteAndKeepTelephoneEvent()
    {
        MediaSession caller({}, testOptions(440));
        MediaSession callee({}, testOptions(660));
        const QString offer = finish(caller.createOffer());
        QVERIFY(offer.contains(QLatin1String("a=candidate:")));
        QVERIFY(offer.contains(QLatin1String("127.0.0.1")));
        QVERIFY(offer.contains(QLatin1String("a=end-of-candidates")));
        QVERIFY(!offer.contains(QLatin1String("trickle")));
        QVERIFY(offer.contains(QLatin1String("a=rtcp-mux")));
        QVERIFY(offer.contains(QLatin1String("a=group:BUNDLE")));
        QVERIFY(offer.contains(QLatin1String("a=fingerprint:sha-256")));
        QVERIFY(offer.contains(QLatin1String("UDP/TLS/RTP/SAVPF")));
        QVERIFY(offer.contains(QLatin1String("opus/48000", Qt::CaseInsensitive)));
        QVERIFY(offer.contains(QLatin1String("telephone-event/48000")));
        QVERIFY(offer.contains(QLatin1String("telephone-event/8000")));
        QCOMPARE(audioDirection(offer), QStringLiteral("sendrecv"));

        const QString answer = finish(callee.createAnswer(offer));
        QVERIFY(answer.contains(QLatin1String("a=candidate:")));
        QVERIFY(answer.contains(QLatin1String("a=rtpmap:101 telephone-event/48000")));
        QVERIFY(answer.contains(QLatin1String("opus/48000", Qt::CaseInsensitive)));
        QCOMPARE(audioDirection(answer), QStringLiteral("sendrecv"));
    }

    void answersAnOfferWithOtherPayloadTypes()
    {
        // A peer that numbers its formats differently and only knows 8 kHz telephone-events.
        MediaSession caller({}, testOptions(440));
        MediaSession callee({}, testOptions(660));
        QString offer = finish(caller.createOffer());
        offer.replace(QLatin1String("a=rtpmap:101 telephone-event/48000\r\n"), QString());
        offer.replace(QLatin1String("a=fmtp:101 0-16\r\n"), QString());
        offer.replace(QLatin1String(" 111 101 126"), QLatin1String(" 111 126"));
        const QString answer = finish(callee.createAnswer(offer));
        QVERIFY2(answer.contains(QLatin1String("a=rtpmap:126 telephone-event/8000")), qPrintable(answer));
        QVERIFY(!answer.contains(QLatin1String("telephone-event/48000")));
    }

    void rtpFlowsBothWays()
    {
        Call call;
        QSignalSpy callerConnected(&call.caller, &MediaSession::connected);
        QSignalSpy calleeFailed(&call.callee, &MediaSession::failed);
        QVERIFY(call.connect());
        QCOMPARE(callerConnected.count(), 1);
        QVERIFY(flows(call.caller, 25, 25));
        QVERIFY(flows(call.callee, 25, 25));
        QCOMPARE(calleeFailed.count(), 0);
        // Without video every packet is audio.
        const MediaStats audio = statsOf(call.callee);
        QVERIFY(audio.audioPacketsSent > 25 && audio.audioPacketsReceived > 25);
        QVERIFY(audio.audioPacketsSent <= audio.packetsSent && audio.audioPacketsReceived <= audio.packetsReceived);
        // Each side saw the other's first packet arrive, then its audio leave the jitter buffer.
        for (MediaSession *session : {&call.caller, &call.callee}) {
            const MediaArrivals &arrivals = session->arrivals();
            QVERIFY(arrivals.firstPacket && arrivals.firstAudio);
            QVERIFY(*arrivals.firstPacket <= *arrivals.firstAudio);
        }

        const MediaStats stats = statsOf(call.caller);
        QVERIFY(!stats.candidatePairs.isEmpty());
        QVERIFY(stats.candidatePairs.first().localAddress.startsWith(QLatin1String("127.0.0.1:")));
        QVERIFY(stats.candidatePairs.first().remoteAddress.startsWith(QLatin1String("127.0.0.1:")));
        // Our own address is one of the candidates we offered, the other side's one of its answer's.
        auto port = [](const QString &address) { return address.section(QLatin1Char(':'), -1); };
        QVERIFY2(call.offer.contains(
                     QStringLiteral("127.0.0.1 %1 typ host").arg(port(stats.candidatePairs.first().localAddress))),
                 qPrintable(stats.candidatePairs.first().localAddress));
        QVERIFY(call.answer.contains(
            QStringLiteral("127.0.0.1 %1 typ host").arg(port(stats.candidatePairs.first().remoteAddress))));
        QCOMPARE(stats.candidatePairs.first().localType, QStringLiteral("host"));
        for (const StatsReport &report : stats.reports) {
            if (report.type == QLatin1String("local-candidate"))
                QVERIFY(
                    call.offer.contains(QStringLiteral(" %1 typ host").arg(report.values.value("port").toString())));
        }
        QVERIFY(std::any_of(stats.codecs.begin(), stats.codecs.end(),
                            [](const CodecStats &codec) { return codec.payloadType == 111; }));
    }

    void dtmfArrivesAsTelephoneEvents()
    {
        Call call;
        QVERIFY(call.connect());
        QSignalSpy atCallee(&call.callee, &MediaSession::dtmfReceived);
        QSignalSpy atCaller(&call.caller, &MediaSession::dtmfReceived);
        QVERIFY(call.caller.sendDtmf(QStringLiteral("1#")));
        QVERIFY(call.callee.sendDtmf(QStringLiteral("*9")));
        QTRY_COMPARE_WITH_TIMEOUT(atCallee.count(), 2, kFlowMs);
        QTRY_COMPARE_WITH_TIMEOUT(atCaller.count(), 2, kFlowMs);
        QCOMPARE(atCallee.at(0).at(0).toString(), QStringLiteral("1"));
        QCOMPARE(atCallee.at(1).at(0).toString(), QStringLiteral("#"));
        QCOMPARE(atCaller.at(0).at(0).toString(), QStringLiteral("*"));
        QCOMPARE(atCaller.at(1).at(0).toString(), QStringLiteral("9"));
        // Audio keeps flowing after the tones.
        const quint64 received = statsOf(call.callee).packetsReceived;
        QVERIFY(flows(call.callee, 0, received + 10));
    }

    void repeatedTonesArriveAsSeparateEvents_data()
    {
        QTest::addColumn<QString>("tones");
        QTest::newRow("same key twice") << "11";
        QTest::newRow("four keys") << "1#*9";
    }
    void repeatedTonesArriveAsSeparateEvents()
    {
        QFETCH(QString, tones);
        Call call;
        QVERIFY(call.connect());
        QSignalSpy began(&call.callee, &MediaSession::dtmfReceived);
        QSignalSpy ended(&call.callee, &MediaSession::dtmfEnded);
        QVERIFY(call.caller.sendDtmf(tones));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), tones.size(), kFlowMs);
        QCOMPARE(began.count(), tones.size());
        for (qsizetype i = 0; i < tones.size(); ++i) {
            const auto tone = ended.at(i).at(0).value<ReceivedTone>();
            QCOMPARE(began.at(i).at(0).toString(), QString(tones[i]));
            QCOMPARE(tone.tone, QString(tones[i]));
            // Every tone is sent whole (160 ms, ended by an end packet)...
            QCOMPARE(tone.durationMs(), 160);
            if (i == 0)
                continue;
            // ...and begins after the one before ended, with a pause between them.
            const auto before = ended.at(i - 1).at(0).value<ReceivedTone>();
            const qint64 gap = qint64(qint32(tone.timestamp - before.timestamp)) - qint64(before.duration);
            QVERIFY2(gap * 1000 / tone.clockRate >= 100, qPrintable(QString::number(gap)));
        }
        // Nothing more arrives: no event was split or repeated.
        QTest::qWait(0);
        QCOMPARE(began.count(), tones.size());
    }

    void tonesAreHeardApart_data()
    {
        QTest::addColumn<QString>("tones");
        QTest::newRow("same key twice") << "11";
        QTest::newRow("same key four times") << "1111";
        QTest::newRow("keys that come back") << "2002";
        QTest::newRow("different keys") << "1#9*";
    }
    void tonesAreHeardApart()
    {
        // A listener that hears the tones in the decoded sound, as a person on a browser does: each
        // press is heard once, with sound between the presses.
        QFETCH(QString, tones);
        Call call(listeningOptions(660));
        QVERIFY(call.connect());
        QVERIFY(audioFlows(call.callee));
        QSignalSpy heard(&call.callee, &MediaSession::toneHeard);
        QSignalSpy ended(&call.callee, &MediaSession::dtmfEnded);
        QVERIFY(call.caller.sendDtmf(tones));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), tones.size(), kFlowMs);
        // A last press merged with sound after it would show once the sound goes on.
        QVERIFY(audioFlows(call.callee));
        QString told;
        for (const auto &arguments : heard)
            told += arguments.at(0).toString();
        QCOMPARE(told, tones);
    }

    void playoutDelayFollowsTheJitter()
    {
        // Packets from the caller reach the listener late by 10 to 70 ms each, overtaking each other:
        // the listener's playout delay grows from where a call starts until none comes too late, and
        // from then on its sound is heard whole, tones included.
        vq::test::JitteryRelay relay(40ms, 30ms);
        Call call(listeningOptions(660));
        call.offer = finish(call.caller.createOffer());
        call.answer = finish(call.callee.createAnswer(relay.towardsCallee(call.offer)));
        finish(call.caller.setRemoteAnswer(relay.towardsCaller(call.answer)));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return call.caller.state() == MediaSession::State::Connected
                    && call.callee.state() == MediaSession::State::Connected;
            },
            kConnectMs));
        QVERIFY(audioFlows(call.callee));
        QCOMPARE(call.callee.playoutStats().delay, PlayoutDelayRule::initial);
        // Each turn is one of the phone engine's adaptations.
        QVERIFY(QTest::qWaitFor([&] { return call.callee.adaptPlayoutDelay().delay >= 90ms; }, kFlowMs));
        QVERIFY(audioFlows(call.callee));
        const PlayoutStats settled = call.callee.adaptPlayoutDelay();
        QVERIFY(settled.delay >= 90ms && settled.delay <= PlayoutDelayRule::cap);

        // Two seconds of sound: no packet lost, bar a stray one on a machine busy enough to stall
        // the relay's thread (the decoder conceals it).
        for (int i = 0; i < 4; ++i)
            QVERIFY(audioFlows(call.callee));
        const PlayoutStats later = call.callee.playoutStats();
        const quint64 played = later.played - settled.played;
        const quint64 missed = (later.lost - settled.lost) + (later.late - settled.late);
        qInfo("jitter %lld us, delay %lld ms: %llu packets played, %llu lost or late", qint64(later.jitter.count()),
              qint64(later.delay.count()), played, missed);
        QVERIFY(played >= 75);
        QVERIFY2(missed * 50 <= played, qPrintable(QString::number(missed)));

        // Tones are heard as sent. (Packets of a tone all carry its start time, so those that overtook
        // each other may be counted lost; each carries the tone's whole length so far, and none is
        // missed.)
        QSignalSpy heard(&call.callee, &MediaSession::toneHeard);
        QSignalSpy ended(&call.callee, &MediaSession::dtmfEnded);
        const QString tones = QStringLiteral("1#9*");
        QVERIFY(call.caller.sendDtmf(tones));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), tones.size(), kFlowMs);
        QVERIFY(audioFlows(call.callee));
        QString told;
        for (const auto &arguments : heard)
            told += arguments.at(0).toString();
        QCOMPARE(told, tones);
        QVERIFY(relay.carried() > 0);
    }

    void systemAudioDevicesCarryACall()
    {
        // A sound server of our own with a null sink: its monitor is the microphone, the sink the
        // speaker, as on a desktop.
        QProcess server;
        server.setProgram(QStringLiteral("pulseaudio"));
        server.setArguments({"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                             "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=call"});
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start();
        QVERIFY(server.waitForStarted());
        const auto stop = qScopeGuard([&] { endServer(server); });
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);

        MediaOptions options;
        options.audio = AudioEndpoints::System;
        options.loopbackOnlyForTests = true;
        MediaSession caller({}, options);
        MediaSession callee({}, options);
        QSignalSpy failed(&caller, &MediaSession::failed);
        const QString offer = finish(caller.createOffer());
        const QString answer = finish(callee.createAnswer(offer));
        finish(caller.setRemoteAnswer(answer));
        QVERIFY(flows(caller, 25, 25));
        QVERIFY(flows(callee, 25, 25));
        QCOMPARE(failed.count(), 0);
        // Both calls record from and play to the sound server (each speaker's stream opens once its
        // received audio is linked, which may follow the first packets on a busy machine).
        auto streams = [](const char *kind) {
            QProcess pactl;
            pactl.start(QStringLiteral("pactl"),
                        {QStringLiteral("list"), QStringLiteral("short"), QLatin1String(kind)});
            pactl.waitForFinished(5000);
            return pactl.readAllStandardOutput().trimmed().split('\n').size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(streams("source-outputs"), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(streams("sink-inputs"), 2, 15000);
    }

    // Two null sinks: the device monitor lists both with their monitors, and a call whose speaker is
    // the second plays into it; a device no longer connected leaves the call on the default one.
    void chosenDevicesCarryACall_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QStringList>("sinks");
        QTest::newRow("second") << QStringLiteral("pulsesink:second") << QStringList{"first", "second"};
        QTest::newRow("gone") << QStringLiteral("pulsesink:gone") << QStringList{"first", "first"};
    }
    void chosenDevicesCarryACall()
    {
        QFETCH(QString, speaker);
        QFETCH(QStringList, sinks);
        QProcess server;
        server.setProgram(QStringLiteral("pulseaudio"));
        server.setArguments({"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                             "--load=module-native-protocol-unix",
                             "--load=module-null-sink sink_name=first sink_properties=device.description=First",
                             "--load=module-null-sink sink_name=second sink_properties=device.description=Second"});
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start();
        QVERIFY(server.waitForStarted());
        const auto stop = qScopeGuard([&] { endServer(server); });
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);
        auto pactl = [](const char *kind) {
            QProcess program;
            program.start(QStringLiteral("pactl"),
                          {QStringLiteral("list"), QStringLiteral("short"), QLatin1String(kind)});
            program.waitForFinished(5000);
            return program.readAllStandardOutput().trimmed().split('\n');
        };
        QTRY_COMPARE_WITH_TIMEOUT(pactl("sinks").size(), 2, 10000);

        const QList<AudioDevice> devices = listAudioDevices();
        const QList<AudioDevice> expected{
            {QStringLiteral("pulsesrc:first.monitor"), QStringLiteral("Monitor of First"), AudioDeviceKind::input},
            {QStringLiteral("pulsesrc:second.monitor"), QStringLiteral("Monitor of Second"), AudioDeviceKind::input},
            {QStringLiteral("pulsesink:first"), QStringLiteral("First"), AudioDeviceKind::output},
            {QStringLiteral("pulsesink:second"), QStringLiteral("Second"), AudioDeviceKind::output},
        };
        for (const AudioDevice &device : expected)
            QVERIFY2(devices.contains(device), qPrintable(device.id));
        QCOMPARE(devices.size(), expected.size());

        MediaOptions options;
        options.audio = AudioEndpoints::System;
        options.loopbackOnlyForTests = true;
        MediaSession caller({}, options);
        options.speaker = speaker;
        options.microphone = QStringLiteral("pulsesrc:second.monitor");
        MediaSession callee({}, options);
        const QString offer = finish(caller.createOffer());
        const QString answer = finish(callee.createAnswer(offer));
        finish(caller.setRemoteAnswer(answer));
        QVERIFY(flows(caller, 25, 25));
        QVERIFY(flows(callee, 25, 25));

        // Each stream by the name of the sink it plays into (pactl lists sinks by index).
        QHash<QByteArray, QString> sinkNames;
        for (const QByteArray &line : pactl("sinks"))
            sinkNames.insert(line.split('\t').value(0), QString::fromUtf8(line.split('\t').value(1)));
        // Each side's playback joins the sound server once its first audio is decoded.
        const auto playing = [&] {
            QStringList names;
            for (const QByteArray &line : pactl("sink-inputs"))
                names << sinkNames.value(line.split('\t').value(1));
            names.sort();
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(playing(), sinks, 10000);
    }

    void missingAudioDevicesFailTheSession()
    {
        // No sound server (this test names one that is not there) and no sound card (the isolated
        // runner gives ALSA an empty configuration).
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(QDir::tempPath()) + "/vq-no-sound-server");
        const auto restore = qScopeGuard([&] {
            if (server.isNull())
                qunsetenv("PULSE_SERVER");
            else
                qputenv("PULSE_SERVER", server);
        });
        MediaOptions options;
        options.audio = AudioEndpoints::System;
        options.loopbackOnlyForTests = true;
        MediaSession session({}, options);
        QSignalSpy failed(&session, &MediaSession::failed);
        std::optional<MediaError> error;
        finish(session.createOffer(), &error);
        if (!error)
            QSKIP("This machine has a sound device of its own");
        QCOMPARE(*error, MediaError::AudioDevice);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).value<MediaError>(), MediaError::AudioDevice);
        QCOMPARE(errorOf(session.createOffer()), MediaError::AudioDevice);
    }

    void turnServerGivesRelayCandidates_data()
    {
        QTest::addColumn<QString>("credential");
        QTest::addColumn<bool>("relayed");
        QTest::newRow("its credential") << kTurnCredential << true;
        QTest::newRow("another credential") << QStringLiteral("p@ss/w:rd!") << false;
    }
    void turnServerGivesRelayCandidates()
    {
        QFETCH(QString, credential);
        QFETCH(bool, relayed);
        // A TURN server of our own on loopback, whose user name and credential need escaping.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 port = probe.localPort();
        probe.close();
        const QString folder = qEnvironmentVariable("VQ_TEST_ROOT", QDir::tempPath());
        QProcess server;
        server.setProgram(QStringLiteral("turnserver"));
        server.setArguments({"-n", "--listening-ip=127.0.0.1", QStringLiteral("--listening-port=%1").arg(port),
                             "--relay-ip=127.0.0.1", "--lt-cred-mech", "--user=" + kTurnUser + ":" + kTurnCredential,
                             "--realm=velloquin.test", "--no-tls", "--no-dtls", "--no-tcp", "--no-cli",
                             "--allow-loopback-peers", "--log-file=stdout", "--simple-log",
                             "--pidfile=" + folder + "/turn.pid", "--userdb=" + folder + "/turn.db"});
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start();
        QVERIFY(server.waitForStarted());
        const auto stop = qScopeGuard([&] { endServer(server); });
        // Up once its port is taken.
        QTRY_VERIFY_WITH_TIMEOUT(!QUdpSocket().bind(QHostAddress::LocalHost, port), 10000);

        MediaSession caller({{QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(port), kTurnUser, credential}},
                            testOptions(440));
        MediaSession callee({}, testOptions(660));
        const QString offer = finish(caller.createOffer());
        QCOMPARE(offer.contains(QLatin1String(" typ relay ")), relayed);
        QVERIFY(!offer.contains(credential));
        const QString answer = finish(callee.createAnswer(offer));
        finish(caller.setRemoteAnswer(answer));
        QVERIFY(flows(caller, 25, 25));
    }

    void mutingSendsSilence()
    {
        // Opus spends a few bytes on silence and far more on a tone: the size of what is sent tells
        // whether the microphone reaches the other side.
        Call call;
        QVERIFY(call.connect());
        auto bytesPerPacket = [&](MediaSession &session) {
            const MediaStats before = statsOf(session);
            if (!flows(session, before.packetsSent + 25, 0))
                return -1.0;
            const MediaStats after = statsOf(session);
            return double(after.bytesSent - before.bytesSent) / double(after.packetsSent - before.packetsSent);
        };
        const double speaking = bytesPerPacket(call.caller);
        call.caller.setMuted(true);
        QVERIFY(call.caller.isMuted());
        (void)bytesPerPacket(call.caller); // packets already on their way
        const double muted = bytesPerPacket(call.caller);
        QVERIFY2(muted > 0 && muted * 3 < speaking, qPrintable(QStringLiteral("%1 vs %2").arg(muted).arg(speaking)));
        call.caller.setMuted(false);
        (void)bytesPerPacket(call.caller);
        QVERIFY(bytesPerPacket(call.caller) > muted * 3);
    }

    void silentSessionStartsMuted()
    {
        MediaOptions options = testOptions(440);
        options.silent = true;
        MediaSession session({}, options);
        QVERIFY(session.isMuted());
    }

    void tonesSentEarlyWaitForMedia()
    {
        Call call;
        QSignalSpy atCallee(&call.callee, &MediaSession::dtmfReceived);
        QVERIFY(call.caller.sendDtmf(QStringLiteral("7")));
        QVERIFY(call.connect());
        QTRY_COMPARE_WITH_TIMEOUT(atCallee.count(), 1, kFlowMs);
        QCOMPARE(atCallee.first().at(0).toString(), QStringLiteral("7"));
    }

    void rejectsInvalidTones()
    {
        MediaSession session({}, testOptions(440));
        QVERIFY(!session.sendDtmf(QStringLiteral("12x")));
        QVERIFY(!session.sendDtmf(QString()));
    }

    void holdChangesDirections()
    {
        Call call;
        QVERIFY(call.connect());

        call.caller.setHeld(true);
        auto [offer, answer] = call.reinvite(call.caller);
        QCOMPARE(audioDirection(offer), QStringLiteral("sendonly"));
        QCOMPARE(audioDirection(answer), QStringLiteral("recvonly"));
        QVERIFY(call.callee.isRemoteHeld());

        // The held side sends nothing while the holder still does.
        const quint64 calleeSent = statsOf(call.callee).packetsSent;
        const quint64 callerSent = statsOf(call.caller).packetsSent;
        QVERIFY(QTest::qWaitFor([&] { return statsOf(call.caller).packetsSent > callerSent + 25; }, kFlowMs));
        QVERIFY(statsOf(call.callee).packetsSent < calleeSent + 5);

        call.callee.setHeld(true);
        std::tie(offer, answer) = call.reinvite(call.callee);
        QCOMPARE(audioDirection(offer), QStringLiteral("inactive"));
        QCOMPARE(audioDirection(answer), QStringLiteral("inactive"));

        call.callee.setHeld(false);
        std::tie(offer, answer) = call.reinvite(call.callee);
        QCOMPARE(audioDirection(offer), QStringLiteral("sendrecv"));
        QCOMPARE(audioDirection(answer), QStringLiteral("sendonly"));

        call.caller.setHeld(false);
        std::tie(offer, answer) = call.reinvite(call.caller);
        QCOMPARE(audioDirection(offer), QStringLiteral("sendrecv"));
        QCOMPARE(audioDirection(answer), QStringLiteral("sendrecv"));
        QVERIFY(!call.callee.isRemoteHeld());
        QVERIFY(audioFlows(call.caller));
        QVERIFY(audioFlows(call.callee));
    }

    void refusedOffersLeaveTheCallAsAgreed()
    {
        Call call;
        QVERIFY(call.connect());

        // Our hold offer is refused (488): the call goes on sending both ways.
        call.caller.setHeld(true);
        const QString hold = finish(call.caller.createOffer());
        QCOMPARE(audioDirection(hold), QStringLiteral("sendonly"));
        call.caller.abandonOffer();
        call.caller.setHeld(false);
        QCOMPARE(call.caller.localDirection(), MediaDirection::SendRecv);

        // Their offer is applied, then refused by us: both sides forget it.
        const QString theirs = finish(call.callee.createOffer());
        finish(call.caller.setRemoteOffer(theirs));
        call.caller.abandonOffer();
        call.callee.abandonOffer();

        // Offers from either side work again afterwards.
        auto [offer, answer] = call.reinvite(call.callee);
        QCOMPARE(audioDirection(answer), QStringLiteral("sendrecv"));
        std::tie(offer, answer) = call.reinvite(call.caller);
        QCOMPARE(audioDirection(answer), QStringLiteral("sendrecv"));
        QVERIFY(audioFlows(call.caller));
        QVERIFY(audioFlows(call.callee));
    }

    void videoJoinsAndLeavesARunningCall()
    {
        Call call;
        QVERIFY(call.connect());
        QCOMPARE(videoOf(call.offer), QStringLiteral("none"));

        // The caller asks: its offer carries video; the callee answers it inactive until it agrees.
        QVERIFY(call.caller.openCamera());
        call.caller.setVideoDirection(MediaDirection::SendRecv);
        auto [offer, answer] = call.reinvite(call.caller);
        QCOMPARE(videoOf(offer), QStringLiteral("sendrecv"));
        QCOMPARE(videoOf(answer), QStringLiteral("inactive"));
        QVERIFY(sdp::offersVideo(call.callee.remoteDescription()));
        QVERIFY(!call.caller.videoSendAllowed());
        QVERIFY(picturesStop(call.callee, call.caller));
        QTRY_VERIFY_WITH_TIMEOUT(!call.caller.localFrame().isNull(), kFlowMs);

        // The callee turns its camera on and offers back: pictures go both ways.
        QVERIFY(call.callee.openCamera());
        call.callee.setVideoDirection(MediaDirection::SendRecv);
        std::tie(offer, answer) = call.reinvite(call.callee);
        QCOMPARE(videoOf(offer), QStringLiteral("sendrecv"));
        QCOMPARE(videoOf(answer), QStringLiteral("sendrecv"));
        QVERIFY(picturesArrive(call.caller));
        QVERIFY(picturesArrive(call.callee));
        QCOMPARE(call.caller.remoteFrame().size(), QSize(640, 480));
        QTRY_VERIFY_WITH_TIMEOUT(vq::test::showsPattern(call.caller.remoteFrame()), kFlowMs);
        const MediaStats stats = statsOf(call.caller);
        bool counted = false;
        for (const StatsReport &report : stats.reports) {
            if (report.type == QLatin1String("inbound-rtp") && report.values.value("kind") == QLatin1String("video"))
                counted = report.values.value("framesDecoded").toULongLong() > 0;
        }
        QVERIFY(counted);

        // Camera off: no frame of it leaves.
        call.caller.setCameraEnabled(false);
        QVERIFY(picturesStop(call.callee, call.caller));
        call.caller.setCameraEnabled(true);
        QVERIFY(picturesArrive(call.callee));

        // The caller ends its video: the line goes out with port 0 and the callee stops sending too.
        call.caller.closeCamera();
        call.caller.setVideoDirection(std::nullopt);
        std::tie(offer, answer) = call.reinvite(call.caller);
        QCOMPARE(videoOf(offer), QStringLiteral("ended"));
        QCOMPARE(videoOf(answer), QStringLiteral("ended"));
        QVERIFY(!sdp::offersVideo(call.callee.remoteDescription()));
        QVERIFY(!call.callee.videoSendAllowed());
        // As the video sessions do on a withdrawal.
        call.callee.closeCamera();
        QVERIFY(picturesStop(call.caller, call.callee));
        QVERIFY(audioFlows(call.caller));
        QVERIFY(audioFlows(call.callee));

        // A later request runs on the same line.
        QVERIFY(call.caller.openCamera());
        call.caller.setVideoDirection(MediaDirection::SendRecv);
        std::tie(offer, answer) = call.reinvite(call.caller);
        QCOMPARE(videoOf(offer), QStringLiteral("sendrecv"));
        QCOMPARE(videoOf(answer), QStringLiteral("inactive"));
        call.callee.setVideoDirection(MediaDirection::SendRecv);
        std::tie(offer, answer) = call.reinvite(call.callee);
        QVERIFY(picturesArrive(call.callee));
    }

    void refusedVideoOffersLeaveTheCallAsAgreed()
    {
        Call call;
        QVERIFY(call.connect());
        // The caller's video offer is refused (488, 491) before the callee took it.
        QVERIFY(call.caller.openCamera());
        call.caller.setVideoDirection(MediaDirection::SendRecv);
        const QString offer = finish(call.caller.createOffer());
        QCOMPARE(videoOf(offer), QStringLiteral("sendrecv"));
        call.caller.abandonOffer();
        call.caller.closeCamera();
        call.caller.setVideoDirection(std::nullopt);
        // Offers from either side work again; the line now goes out ended.
        auto [reoffer, answer] = call.reinvite(call.callee);
        QCOMPARE(audioDirection(answer), QStringLiteral("sendrecv"));
        std::tie(reoffer, answer) = call.reinvite(call.caller);
        QCOMPARE(videoOf(reoffer), QStringLiteral("ended"));
        QVERIFY(audioFlows(call.caller));
        QVERIFY(audioFlows(call.callee));
    }

    void noCameraOpensWithoutOne()
    {
        MediaOptions options = testOptions(440);
        options.camera = CameraSource::None;
        MediaSession caller({}, options);
        MediaSession callee({}, testOptions(660));
        (void)finish(callee.createAnswer(finish(caller.createOffer())));
        QVERIFY(!caller.openCamera());
        QVERIFY(!caller.hasVideoLine());
    }

    void crossingOffersAreRefused()
    {
        Call call;
        QVERIFY(call.connect());
        const QString ours = finish(call.caller.createOffer());
        const QString theirs = finish(call.callee.createOffer());
        QCOMPARE(errorOf(call.caller.setRemoteOffer(theirs)), MediaError::Negotiation);
        QCOMPARE(errorOf(call.callee.createAnswer(ours)), MediaError::Negotiation);
    }

    void wrongFingerprintFailsTheSession()
    {
        Call call;
        QSignalSpy callerFailed(&call.caller, &MediaSession::failed);
        const QString offer = finish(call.caller.createOffer());
        QString answer = finish(call.callee.createAnswer(offer));
        // Another certificate than the one the answer names: the secure handshake must not pass.
        const int at = answer.indexOf(QLatin1String("a=fingerprint:sha-256 ")) + 22;
        answer.replace(at, 2, answer.mid(at, 2) == QLatin1String("00") ? QStringLiteral("11") : QStringLiteral("00"));
        finish(call.caller.setRemoteAnswer(answer));
        QTRY_VERIFY_WITH_TIMEOUT(!callerFailed.isEmpty(), kConnectMs);
        QCOMPARE(callerFailed.first().at(0).value<MediaError>(), MediaError::DtlsFailed);
        QCOMPARE(call.caller.state(), MediaSession::State::Failed);
        QCOMPARE(statsOf(call.callee).packetsReceived, 0u);
    }

    void unreachablePeerFailsIce()
    {
        Call call;
        QSignalSpy callerFailed(&call.caller, &MediaSession::failed);
        // Both sides learn candidates where nobody listens.
        auto unreachable = [](QString sdp) {
            sdp.remove(QRegularExpression(QStringLiteral("a=candidate:[^\\r]* TCP [^\\r]*\\r\\n")));
            sdp.replace(QRegularExpression(QStringLiteral("(?<=127\\.0\\.0\\.1 )\\d+(?= typ host)")),
                        QStringLiteral("9"));
            return sdp;
        };
        const QString offer = finish(call.caller.createOffer());
        const QString answer = finish(call.callee.createAnswer(unreachable(offer)));
        finish(call.caller.setRemoteAnswer(unreachable(answer)));
        // The checks give up after about seven seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!callerFailed.isEmpty(), 30000);
        QCOMPARE(callerFailed.first().at(0).value<MediaError>(), MediaError::IceFailed);
        QCOMPARE(call.caller.state(), MediaSession::State::Failed);
        QVERIFY(!call.caller.sendDtmf(QStringLiteral("1")));
    }

    void rejectsUnusableDescriptions_data()
    {
        QTest::addColumn<QString>("offer");
        QTest::newRow("not SDP") << QStringLiteral("hello");
        QTest::newRow("no Opus") << QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                                   "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\na=rtpmap:0 PCMU/8000\r\n");
        QTest::newRow("no certificate fingerprint")
            << QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\na=ice-ufrag:abcd\r\n"
                              "a=ice-pwd:abcdefghijklmnopqrstuvwx\r\na=setup:actpass\r\na=mid:0\r\na=rtcp-mux\r\n");
    }
    void rejectsUnusableDescriptions()
    {
        QFETCH(QString, offer);
        MediaSession session({}, testOptions(440));
        QCOMPARE(errorOf(session.createAnswer(offer)), MediaError::Negotiation);
        QCOMPARE(errorOf(session.setRemoteAnswer(offer)), MediaError::Negotiation);
    }

    void answerWithoutOfferIsRefused()
    {
        Call call;
        const QString offer = finish(call.caller.createOffer());
        const QString answer = finish(call.callee.createAnswer(offer));
        QCOMPARE(errorOf(call.callee.setRemoteAnswer(answer)), MediaError::Negotiation);
    }

    void closeEndsWaitingStepsAndSilencesTheSession()
    {
        MediaSession session({}, testOptions(440));
        QSignalSpy failed(&session, &MediaSession::failed);
        auto offer = session.createOffer();
        session.close();
        QCOMPARE(errorOf(std::move(offer)), MediaError::Closed);
        QCOMPARE(session.state(), MediaSession::State::Closed);
        QCOMPARE(errorOf(session.createOffer()), MediaError::Closed);
        QVERIFY(statsOf(session).reports.isEmpty());
        session.close();
        QCOMPARE(failed.count(), 0);
    }

    void destroyingDuringAStepIsSafe()
    {
        auto session = std::make_unique<MediaSession>(IceServers{}, testOptions(440));
        auto offer = session->createOffer();
        session.reset();
        QCOMPARE(errorOf(std::move(offer)), MediaError::Closed);
    }

    void closingAConnectedCallStopsEverything()
    {
        auto call = std::make_unique<Call>();
        QVERIFY(call->connect());
        QSignalSpy calleeFailed(&call->callee, &MediaSession::failed);
        QSignalSpy calleeTones(&call->callee, &MediaSession::dtmfReceived);
        QVERIFY(call->caller.sendDtmf(QStringLiteral("5")));
        call->caller.close();
        call->callee.close();
        // Closing detached the media threads' hand-over: what they posted before it runs now, and
        // nothing comes later.
        QCoreApplication::processEvents();
        QCOMPARE(calleeFailed.count(), 0);
        QCOMPARE(calleeTones.count(), 0);
        call.reset();
    }
};

QTEST_GUILESS_MAIN(TestMediaSession)
#include "test_media_session.moc"
