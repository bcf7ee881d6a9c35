// Drives the user agent with arbitrary network input: the bytes are cut into messages (at 0x1e bytes);
// each one that parses, or is a request that can still be answered, is handed to the user agent as if
// it came off its WebSocket, and a one-byte
// chunk is an action of the application instead (answer, hang up, hold, message, transfer, a new call,
// time passing). Whatever arrives, the user agent must not crash.

#include "core/clock.h"
#include "features/phone/sip/refer.h"
#include "features/phone/sip/session_p.h"
#include "features/phone/sip/user_agent.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace vq::sip {

struct UserAgentProbe {
    static UserAgentPrivate *d(UserAgent &ua) { return ua.d.get(); }
};

namespace {

class InstantSdp : public SdpProvider {
public:
    vq::Task<std::optional<QString>> createOffer(OfferOptions) override { co_return QStringLiteral("v=0 o"); }
    vq::Task<bool> applyRemoteOffer(QString sdp) override { co_return !sdp.contains(QLatin1Char('!')); }
    vq::Task<std::optional<QString>> createAnswer(OfferOptions) override { co_return QStringLiteral("v=0 a"); }
    vq::Task<bool> applyRemoteAnswer(QString sdp) override { co_return !sdp.contains(QLatin1Char('!')); }
};

void act(UserAgent &ua, FakeClock &clock, char action)
{
    const auto sessions = ua.sessions();
    Session *first = sessions.isEmpty() ? nullptr : sessions.first();
    Session *last = sessions.isEmpty() ? nullptr : sessions.last();
    switch (action) {
    case 'a':
        if (first) {
            first->setSdpProvider(std::make_shared<InstantSdp>());
            try {
                first->answer();
            } catch (const Error &) {
            }
        }
        break;
    case 't':
        if (last)
            last->terminate();
        break;
    case 'b':
        if (first)
            first->terminate(486);
        break;
    case 'h':
        if (first)
            first->hold();
        break;
    case 'u':
        if (first)
            first->unhold();
        break;
    case 'm':
        if (first)
            first->sendMessage("x");
        break;
    case 'r':
        if (first && last) {
            try {
                first->refer(QStringLiteral("sip:102@pbx.test"), last->replacesTarget());
            } catch (const Error &) {
            }
        }
        break;
    case 'c':
        ua.call(QStringLiteral("sip:101@pbx.test"), CallOptions{std::make_shared<InstantSdp>()});
        break;
    case 'g':
        ua.registerNow();
        break;
    case 'k':
        clock.advance(std::chrono::seconds(1));
        break;
    case 'K':
        clock.advance(std::chrono::seconds(40));
        break;
    default:
        break;
    }
}

// Random branches and tags cannot be guessed: a response is made to answer the oldest open request,
// and a request with the Call-ID "@" is put into the dialog of the first call.
void aim(UserAgentPrivate &d, Message &m)
{
    if (m.isResponse()) {
        if (d.clientTransactions.empty())
            return;
        const Message &request = d.clientTransactions.begin()->second.request;
        m.set(QStringLiteral("Via"), request.values(u"Via").value(0));
        m.set(QStringLiteral("From"), request.header(u"From"));
        m.set(QStringLiteral("Call-ID"), request.callId());
        m.set(QStringLiteral("CSeq"), request.header(u"CSeq"));
        return;
    }
    if (m.callId() != QLatin1String("@") || d.sessions.isEmpty() || !d.sessions.first())
        return;
    const Session *s = d.sessions.first();
    auto from = m.from();
    auto to = m.to();
    from->params.set(QStringLiteral("tag"), s->remoteTag());
    to->params.set(QStringLiteral("tag"), s->localTag());
    m.set(QStringLiteral("From"), from->toString());
    m.set(QStringLiteral("To"), to->toString());
    m.set(QStringLiteral("Call-ID"), s->callId());
}

} // namespace
} // namespace vq::sip

using namespace vq::sip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    {
        vq::FakeClock clock;
        UserAgent ua(clock);
        UserAgentPrivate *d = UserAgentProbe::d(ua);
        // A started user agent whose WebSocket is up (what it sends goes nowhere).
        d->settings.webSocketUrl = QUrl(QStringLiteral("wss://pbx.test/"));
        d->settings.addressOfRecord = QStringLiteral("sip:100@pbx.test");
        d->settings.authorizationUser = QStringLiteral("100");
        d->settings.password = QStringLiteral("secret");
        d->aor = *NameAddr::parse(QStringLiteral("<sip:100@pbx.test>"));
        d->domain = QStringLiteral("pbx.test");
        d->viaHost = QStringLiteral("ua.invalid");
        d->contact = QStringLiteral("<sip:100@ua.invalid;transport=ws>");
        d->registerCallId = QStringLiteral("reg");
        d->registerFromTag = QStringLiteral("rt");
        d->running = true;
        d->transportState = TransportState::Connected;

        d->sendHook = [](const Message &) { return true; };

        const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
        for (const QByteArray &chunk : input.split('\x1e')) {
            if (chunk.size() == 1) {
                act(ua, clock, chunk[0]);
            } else if (auto message = Message::parse(chunk)) {
                aim(*d, *message);
                d->onMessage(*message);
            } else if (const auto unreadable = unreadableRequest(chunk)) {
                d->onUnreadableRequest(*unreadable);
            }
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
