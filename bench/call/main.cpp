// How fast a call comes up between two phone engines registered with Kamailio on loopback (the test
// setup of tests/phone: the PBX simulator's authority, secure WebSocket, WebRTC audio on 127.0.0.1).
// 201 calls 202, which answers at once, 20 times. Each call is timed at both ends:
//   - dial() to the INVITE on the wire, with the media pipeline, the offer and ICE gathering apart;
//   - answer() to the 200 OK on the wire, with the same parts of the answer;
//   - the 200 OK to the first RTP packet received (the caller from the 200 OK it got, the callee from
//     the 200 OK it sent), and to the first audio out of the jitter buffer (what is heard);
//   - a second into the call, a key pressed at the caller to its tone heard at the callee, which
//     listens as a person does (the sound played when a speaker would play it, the jitter buffer's
//     delay after it arrived; the tone is told apart after two 20 ms blocks of it), with the callee's
//     playout delay then.
// Beside dial() to INVITE, the processor time the UI thread and the whole process spent in it (a
// loaded machine stretches the elapsed time, hardly the processor time).
// The first call after start is printed apart from the median of the others: dialled a second after
// both lines registered, and, in a second process of its own (the media warm-up is once per process),
// at once when they registered. Goals: median dial() to INVITE 20 ms or less; 200 OK to the caller's
// first RTP packet 60 ms or less; the first call (dialled and answered) within 50 ms of the later ones;
// the callee's playout delay on this clean network 80 ms or less.
//
// Options: --after-registration MS (when the first call is dialled), --calls N.

#include "../cpu_time.h"
#include "core/clock.h"
#include "core/testing/wait_for.h"
#include "features/phone/media/media_session.h"
#include "features/phone/sip/session.h"
#include "features/phone/sip/user_agent.h"
#include "features/phone/sip_ua_phone_engine.h"
#include "pbx_sim_fixture.h"
#include "sip_server_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace vq;

namespace {

constexpr int kCalls = 20;
// When the first call is dialled after both lines registered: a person who opens the dialler, and a
// call link that starts the application (the other process).
constexpr int kIdleAfterStartMs = 1000;
// When the caller presses a key, after the callee first heard it (its playout delay has followed the
// network by then).
constexpr int kKeyAfterAudioMs = 1500;
constexpr int kPauseBetweenCallsMs = 200;
constexpr int kStepLimitMs = 15000;

using Instant = std::chrono::steady_clock::time_point;
const Instant clockStart = std::chrono::steady_clock::now();
double at(Instant instant) { return std::chrono::duration<double, std::milli>(instant - clockStart).count(); }
double now() { return at(std::chrono::steady_clock::now()); }
double ms(std::chrono::microseconds us) { return double(us.count()) / 1000.0; }

// What one call measured, in milliseconds (negative: did not happen).
struct CallTimes {
    double dialToInvite = -1;
    // Processor time from dial() to the INVITE on the wire: the UI thread's and the process's.
    double dialThreadCpu = -1;
    double dialProcessCpu = -1;
    media::DescriptionTimes offer;
    double answerToOk = -1;
    media::DescriptionTimes answer;
    double okToCallerPacket = -1;
    double okToCalleePacket = -1;
    double okToCallerAudio = -1;
    double okToCalleeAudio = -1;
    double keyToTone = -1;
    double playoutDelay = -1;
};

struct Line {
    std::unique_ptr<SipUaPhoneEngine> engine;
    QList<PhoneEngineEvent> events;

    template <typename E> std::optional<E> last() const
    {
        for (auto it = events.crbegin(); it != events.crend(); ++it) {
            if (const auto *e = std::get_if<E>(&*it))
                return *e;
        }
        return std::nullopt;
    }
};

std::unique_ptr<Line> startLine(Clock &clock, const test::PbxSimFixture &sim, const test::SipServerFixture &sip,
                                const QString &user, double tone, bool listening = false)
{
    SipUaPhoneEngineOptions options;
    options.sipDomain = sip.domain();
    options.media.audio = media::AudioEndpoints::Test;
    options.media.testToneHz = tone;
    options.media.loopbackOnlyForTests = true;
    options.media.hearTones = listening;
    auto line = std::make_unique<Line>();
    line->engine = std::make_unique<SipUaPhoneEngine>(clock, options);
    auto *raw = line.get();
    QObject::connect(line->engine.get(), &PhoneEngine::event,
                     [raw](const PhoneEngineEvent &e) { raw->events.append(e); });
    PhoneCredentials credentials;
    credentials.url = sip.wssUrl();
    credentials.addressOfRecord = user;
    credentials.username = user;
    credentials.password = QStringLiteral("pw-") + user;
    credentials.expiresAt = QDateTime::currentDateTimeUtc().addSecs(600);
    testing::waitFor(line->engine->start(credentials, QStringLiteral("User ") + user, sim.pinnedSslConfiguration()));
    return line;
}

// Runs the event loop as the application does (QTest's waits sleep between turns, which would add to
// every hand-over measured) until done() holds or the step's limit is reached.
bool waitUntil(const std::function<bool()> &done, int limitMs = kStepLimitMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void idle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

std::optional<CallTimes> oneCall(Line &caller, Line &callee, const QString &number)
{
    CallTimes times;
    double dialed = 0, inviteSent = -1, answered = 0, okSent = -1, okReceived = -1;
    QString calleeKey;
    QList<QMetaObject::Connection> links;
    const auto cleanup = qScopeGuard([&] {
        for (const auto &link : links)
            QObject::disconnect(link);
    });

    std::optional<bench::Span> dialling;
    links << QObject::connect(caller.engine->userAgent(), &sip::UserAgent::messageSent, [&](const sip::Message &m) {
        if (inviteSent < 0 && m.isRequest() && m.method() == QLatin1String("INVITE")) {
            inviteSent = now();
            if (dialling) {
                times.dialThreadCpu = dialling->threadMs();
                times.dialProcessCpu = dialling->processMs();
            }
        }
    });
    links << QObject::connect(callee.engine->userAgent(), &sip::UserAgent::messageSent, [&](const sip::Message &m) {
        if (okSent < 0 && m.isResponse() && m.statusCode() == 200 && m.cseq()
            && m.cseq()->method == QLatin1String("INVITE"))
            okSent = now();
    });
    links << QObject::connect(caller.engine.get(), &PhoneEngine::event, [&](const PhoneEngineEvent &e) {
        const auto *started = std::get_if<EngineCallStarted>(&e);
        if (!started || started->incoming)
            return;
        links << QObject::connect(caller.engine->session(started->callId), &sip::Session::accepted,
                                  [&] { okReceived = now(); });
    });
    links << QObject::connect(callee.engine.get(), &PhoneEngine::event, [&](const PhoneEngineEvent &e) {
        const auto *started = std::get_if<EngineCallStarted>(&e);
        if (!started || !started->incoming)
            return;
        calleeKey = started->callId;
        answered = now();
        callee.engine->answer(calleeKey);
    });

    dialed = now();
    dialling.emplace();
    const bool accepted = testing::waitFor(caller.engine->dial(number));
    const auto heard = [](Line &line, const QString &key) {
        const media::MediaSession *m = key.isEmpty() ? nullptr : line.engine->media(key);
        return m && m->arrivals().firstPacket && m->arrivals().firstAudio;
    };
    QString callerKey;
    if (!accepted || !waitUntil([&] {
            callerKey = caller.last<EngineCallStarted>() ? caller.last<EngineCallStarted>()->callId : QString();
            return heard(caller, callerKey) && heard(callee, calleeKey);
        })) {
        std::fprintf(stderr, "call: a call did not come up\n");
        return std::nullopt;
    }
    const media::MediaArrivals &callerArrivals = caller.engine->media(callerKey)->arrivals();
    const media::MediaArrivals &calleeArrivals = callee.engine->media(calleeKey)->arrivals();
    times.dialToInvite = inviteSent - dialed;
    times.offer = caller.engine->media(callerKey)->lastDescriptionTimes();
    times.answerToOk = okSent - answered;
    times.answer = callee.engine->media(calleeKey)->lastDescriptionTimes();
    times.okToCallerPacket = at(*callerArrivals.firstPacket) - okReceived;
    times.okToCalleePacket = at(*calleeArrivals.firstPacket) - okSent;
    times.okToCallerAudio = at(*callerArrivals.firstAudio) - okReceived;
    times.okToCalleeAudio = at(*calleeArrivals.firstAudio) - okSent;

    media::MediaSession *listener = callee.engine->media(calleeKey);
    double toneHeard = -1;
    links << QObject::connect(listener, &media::MediaSession::toneHeard, [&] {
        if (toneHeard < 0)
            toneHeard = now();
    });
    const double firstHeard = at(*calleeArrivals.firstAudio);
    waitUntil([&] { return now() - firstHeard >= kKeyAfterAudioMs; }, kKeyAfterAudioMs + 1000);
    const double key = now();
    caller.engine->sendDtmf(callerKey, QStringLiteral("5"));
    if (!waitUntil([&] { return toneHeard >= 0; })) {
        std::fprintf(stderr, "call: a tone was not heard\n");
        return std::nullopt;
    }
    times.keyToTone = toneHeard - key;
    times.playoutDelay = double(listener->playoutStats().delay.count());

    caller.engine->terminate(callerKey);
    if (!waitUntil([&] {
            const auto a = caller.last<EngineCallEnded>();
            const auto b = callee.last<EngineCallEnded>();
            return a && a->callId == callerKey && b && b->callId == calleeKey;
        })) {
        std::fprintf(stderr, "call: a call did not end\n");
        return std::nullopt;
    }
    return times;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

template <typename Pick> void row(const char *label, const std::vector<CallTimes> &calls, Pick pick)
{
    std::vector<double> rest;
    for (std::size_t i = 1; i < calls.size(); ++i)
        rest.push_back(pick(calls[i]));
    const auto [low, high] = std::minmax_element(rest.begin(), rest.end());
    std::printf("  %-44s %8.1f %10.1f   %6.1f - %6.1f\n", label, pick(calls.front()), median(rest), *low, *high);
}

const char *verdict(bool met) { return met ? "met" : "MISSED"; }

} // namespace

// The same benchmark in a process of its own, its first call dialled at once after registration: its
// report, or why there is none.
QByteArray firstCallAtOnce()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--after-registration"), QStringLiteral("0"), QStringLiteral("--calls"), QStringLiteral("4")});
    if (!child.waitForFinished(180000) || child.exitCode() != 0)
        return "call: the process that dials at once after registration failed\n";
    return child.readAllStandardOutput();
}

int option(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    bool ok = false;
    const int value = at >= 0 ? arguments.value(at + 1).toInt(&ok) : 0;
    return ok ? value : fallback;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int idleAfterStart = option(app.arguments(), QStringLiteral("--after-registration"), kIdleAfterStartMs);
    const int callCount = std::max(2, option(app.arguments(), QStringLiteral("--calls"), kCalls));
    // The other process runs first, alone, so that neither loads the other's measurement.
    const QByteArray atOnce =
        app.arguments().contains(QStringLiteral("--after-registration")) ? QByteArray() : firstCallAtOnce();
    test::PbxSimFixture sim;
    if (!sim.start()) {
        std::fprintf(stderr, "call: the PBX simulator did not start: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    test::SipServerFixture sip;
    if (!sip.start(sim, {{"201", "pw-201"}, {"202", "pw-202"}})) {
        std::fprintf(stderr, "call: Kamailio did not start: %s\n", qPrintable(sip.errorString()));
        return 1;
    }

    SystemClock clock;
    const double started = now();
    auto caller = startLine(clock, sim, sip, QStringLiteral("201"), 440);
    auto callee = startLine(clock, sim, sip, QStringLiteral("202"), 660, true);
    if (!waitUntil([&] { return caller->engine->isRegistered() && callee->engine->isRegistered(); })) {
        std::fprintf(stderr, "call: the engines did not register\n");
        return 1;
    }
    const double registered = now() - started;
    idle(idleAfterStart);

    std::vector<CallTimes> calls;
    for (int i = 0; i < callCount; ++i) {
        const auto times = oneCall(*caller, *callee, QStringLiteral("202"));
        if (!times)
            return 1;
        calls.push_back(*times);
        idle(kPauseBetweenCallsMs);
    }

    std::printf("call: %d calls 201 -> 202 through Kamailio on loopback (both engines registered %.0f ms after "
                "start, first call %d ms later)\n",
                callCount, registered, idleAfterStart);
    std::printf("  %-44s %8s %10s   %s\n", "milliseconds", "first", "median", "range of the rest");
    row("dial() to INVITE on the wire", calls, [](const CallTimes &c) { return c.dialToInvite; });
    row("  UI thread's processor time in it", calls, [](const CallTimes &c) { return c.dialThreadCpu; });
    row("  process's processor time in it", calls, [](const CallTimes &c) { return c.dialProcessCpu; });
    row("  media pipeline", calls, [](const CallTimes &c) { return ms(c.offer.pipeline); });
    row("  offer", calls, [](const CallTimes &c) { return ms(c.offer.create); });
    row("  ICE gathering", calls, [](const CallTimes &c) { return ms(c.offer.gathering); });
    row("answer() to 200 OK on the wire", calls, [](const CallTimes &c) { return c.answerToOk; });
    row("  media pipeline", calls, [](const CallTimes &c) { return ms(c.answer.pipeline); });
    row("  applying the offer, answer", calls, [](const CallTimes &c) { return ms(c.answer.create); });
    row("  ICE gathering", calls, [](const CallTimes &c) { return ms(c.answer.gathering); });
    row("200 OK received to caller's first RTP packet", calls, [](const CallTimes &c) { return c.okToCallerPacket; });
    row("  ...to its first audio out of the jitter buffer", calls,
        [](const CallTimes &c) { return c.okToCallerAudio; });
    row("200 OK sent to callee's first RTP packet", calls, [](const CallTimes &c) { return c.okToCalleePacket; });
    row("  ...to its first audio out of the jitter buffer", calls,
        [](const CallTimes &c) { return c.okToCalleeAudio; });
    row("key at the caller to its tone heard at the callee", calls, [](const CallTimes &c) { return c.keyToTone; });
    row("  the callee's playout delay then", calls, [](const CallTimes &c) { return c.playoutDelay; });

    std::vector<double> dial, audio, answer, delay;
    for (std::size_t i = 1; i < calls.size(); ++i) {
        dial.push_back(calls[i].dialToInvite);
        audio.push_back(calls[i].okToCallerPacket);
        answer.push_back(calls[i].answerToOk);
        delay.push_back(calls[i].playoutDelay);
    }
    const double dialMedian = median(dial);
    const double audioMedian = median(audio);
    const double answerMedian = median(answer);
    std::printf("goal: median dial() to INVITE <= 20 ms: %.1f ms, %s\n", dialMedian, verdict(dialMedian <= 20));
    std::printf("goal: median 200 OK to the caller's first RTP packet <= 60 ms: %.1f ms, %s\n", audioMedian,
                verdict(audioMedian <= 60));
    const double delayMedian = median(delay);
    std::printf("goal: median playout delay on a clean network <= 80 ms: %.0f ms, %s\n", delayMedian,
                verdict(delayMedian <= 80));
    const double dialledLate = calls.front().dialToInvite - dialMedian;
    const double answeredLate = calls.front().answerToOk - answerMedian;
    std::printf("goal: first call, dialled %d ms after registration, within 50 ms of the rest: dialled +%.1f ms, "
                "answered +%.1f ms, %s\n",
                idleAfterStart, dialledLate, answeredLate, verdict(dialledLate <= 50 && answeredLate <= 50));
    if (!atOnce.isEmpty())
        std::printf("\n%s", atOnce.constData());
    return 0;
}
