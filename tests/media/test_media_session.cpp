// Two media sessions in one process negotiate with each other over real WebRTC on loopback: the
// SDP text they produce is handed across as SIP would carry it.

#include "features/phone/media/media_session.h"
#include "features/phone/media/sdp_edit.h"

#include <QDir>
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
constexpr int kFlowMs = 10000;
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
template <typename T>
T finish(vq::Task<T> task, std::optional<MediaError> *error = nullptr)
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

template <typename T>
std::optional<MediaError> errorOf(vq::Task<T> task)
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

struct Call {
    MediaSession caller{{}, testOptions(440)};
    MediaSession callee{{}, testOptions(660)};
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

// Waits until the session decoded more of the other side's video frames than given.
bool picturesArrive(MediaSession &session, quint64 above)
{
    return QTest::qWaitFor([&] { return session.framesDecoded() > above + 10; }, kFlowMs);
}

// Whether no more than a few frames arrive within a second (what was in flight).
bool picturesStop(MediaSession &session)
{
    // What was in flight may still arrive: wait for a second in which (almost) nothing came.
    return QTest::qWaitFor(
        [&] {
            const quint64 before = session.framesDecoded();
            QTest::qWait(1000);
            return session.framesDecoded() <= before + 2;
        },
        kFlowMs);
}
