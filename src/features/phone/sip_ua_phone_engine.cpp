/*
 * Runs the phone line on top of the SIP user agent: it starts and stops the agent, gives calls
 * their media, and turns agent and session signals into engine events. A dialled or incoming call
 * arrives in onNewSession(), which enters it in m_calls under the session's id, connects its
 * signals and announces it; the session's end takes it out again. The methods that act on a call
 * look it up in that table and ignore or refuse an unknown id. stop() empties the table before it
 * ends the agent, so late signals find nothing to report.
 */
#include "features/phone/sip_ua_phone_engine.h"

#include "core/clock.h"
#include "features/phone/media/media_stack.h"
#include "features/phone/media_sdp_provider.h"
#include "features/phone/sip/causes.h"
#include "features/phone/sip/refer.h"
#include "features/phone/sip/uri.h"
#include "features/phone/video/sip_video_sessions.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcEngine, "vq.phone.engine")

namespace vq {

namespace {

const QString silentKey = QStringLiteral("velloquinSilent");

// Reads the flag dial() stored one level down, as {"data": {silentKey: true}}. A missing level
// converts to an empty map or an invalid value, so a call without the flag gives false.
bool isSilent(const QVariantMap &data)
{
    return data.value(QStringLiteral("data")).toMap().value(silentKey).toBool();
}

media::IceServers toMedia(const QList<IceServer> &servers)
{
    media::IceServers out;
    for (const auto &s : servers)
        out.append(media::IceServer{s.urls, s.username, s.credential});
    return out;
}

// The SIP URI of a user part the PBX handed out (address of record, authorisation user): every
// character outside the unreserved set is escaped, so the text stays a user part whatever it holds.
std::optional<QString> sipUriForUser(const QString &user, const QString &domain)
{
    if (user.isEmpty())
        return std::nullopt;
    sip::Uri uri;
    uri.scheme = QStringLiteral("sip");
    // Escaping keeps a separator from moving the host: "a@b" becomes the user part "a%40b" and the
    // domain below stays the host.
    uri.user = sip::text::escape(user);
    uri.host = domain;
    return uri.toString();
}

// Blank text becomes none, so an event carries either a usable name or no name at all.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const auto t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

// The video part gets callbacks instead of copies, so it sees the current call ids and network
// kind whenever it asks. They capture this and read its members, so the video part must not
// outlive them.
SipUaPhoneEngine::SipUaPhoneEngine(Clock &clock, SipUaPhoneEngineOptions options, QObject *parent)
    : PhoneEngine(parent)
    , m_clock(clock)
    , m_options(std::move(options))
    , m_video(std::make_unique<SipVideoSessions>(
          VideoLine{[this] { return callIds(); }, [this] { return m_companyNetwork; }}, clock))
{
    qRegisterMetaType<PhoneEngineEvent>();
}

// stop() comes first because it still resets the video part. That part is then freed explicitly,
// while m_calls and m_companyNetwork, which its callbacks read, still exist.
SipUaPhoneEngine::~SipUaPhoneEngine()
{
    stop();
    m_video.reset();
}

VideoCallEngine *SipUaPhoneEngine::videoEngine()
{
    return m_video.get();
}

// Finishing without an exception means that the agent was started, not that the line is
// registered: that outcome comes as EngineRegistered or EngineRegistrationFailed. Unusable users
// or settings come out as sip::Error and leave no agent behind.
Task<> SipUaPhoneEngine::start(PhoneCredentials credentials, QString displayName,
                                      std::optional<QSslConfiguration> tls)
{
    stop();
    // The first call's one-time media work happens now, on a worker thread, not when it is placed.
    media::warmUpMediaStack(m_options.media.audio);
    // An empty server list is what marks the company network here; updateCredentials() applies the
    // same rule.
    m_companyNetwork = credentials.iceServers.isEmpty();
    m_iceServers = toMedia(credentials.iceServers);

    // The two names may differ: the address of record names the line, while the user name serves
    // for both the Contact and the digest.
    const auto aor = sipUriForUser(credentials.addressOfRecord, m_options.sipDomain);
    const auto contact = sipUriForUser(credentials.username, m_options.sipDomain);
    if (!aor || !contact)
        throw sip::Error("The phone session names no usable SIP user.");

    sip::UserAgentSettings settings;
    settings.webSocketUrl = QUrl(credentials.url);
    settings.addressOfRecord = *aor;
    settings.authorizationUser = credentials.username;
    settings.password = credentials.password;
    settings.contactUri = *contact;
    settings.displayName = displayName;
    settings.userAgent = userAgentText;
    settings.registerOnStart = true;
    settings.registerExpires = registrationExpiry;
    settings.sslConfiguration = std::move(tls);
    settings.reconnectDelay = m_options.reconnectDelay;

    auto ua = std::make_unique<sip::UserAgent>(m_clock);
    auto *raw = ua.get();
    connect(raw, &sip::UserAgent::registered, this, [this] { emitEvent(EngineRegistered{}); });
    connect(raw, &sip::UserAgent::registrationFailed, this, [this] { emitEvent(EngineRegistrationFailed{}); });
    connect(raw, &sip::UserAgent::disconnected, this, [this] { emitEvent(EngineDisconnected{}); });
    connect(raw, &sip::UserAgent::newSession, this, &SipUaPhoneEngine::onNewSession);
    // The signals are connected and the member is set before start(), so that nothing emitted
    // during it is missed.
    m_ua = std::move(ua);
    try {
        m_ua->start(settings);
    } catch (...) {
        // m_ua is already set at this point. Left in place, it would make dial() and answer()
        // treat the line as running.
        stop();
        throw;
    }
    co_return;
}

void SipUaPhoneEngine::stop()
{
    // Both members are emptied before anything else runs, so code reached from here, even a nested
    // stop(), finds no agent and no calls. The local copies keep the agent and the media alive
    // until the end.
    auto ua = std::move(m_ua);
    auto calls = std::exchange(m_calls, {});
    // 0 stands for no timer. Putting it back lets the first call after a restart schedule a new
    // one.
    if (m_playoutTimer)
        m_clock.cancel(std::exchange(m_playoutTimer, 0));
    // This is the video part's own reset(), not the pointer's: the object stays for the next
    // start().
    if (m_video)
        m_video->reset();
    if (!ua)
        return;
    // No events for the calls dropped here.
    ua->disconnect(this);
    for (const auto &call : calls) {
        if (call.session)
            call.session->disconnect(this);
    }
    ua->stop();
    // Media closes after the agent has ended the calls, and only the local table still leads to
    // it.
    for (const auto &call : calls) {
        if (call.media)
            call.media->close();
    }
    // The user agent may still be inside one of its own signal handlers: delete it later, or with the
    // engine when that ends first (after the event loop, say, when no later turn deletes it).
    ua->setParent(this);
    ua.release()->deleteLater();
}

// Changes the credentials without restarting the agent or touching the calls in m_calls. They are
// set before registerNow(), so that this REGISTER already uses them. The new ICE servers serve
// media made from here on.
void SipUaPhoneEngine::updateCredentials(const PhoneCredentials &credentials)
{
    if (!m_ua)
        return;
    m_ua->setCredentials(credentials.username, credentials.password);
    m_iceServers = toMedia(credentials.iceServers);
    m_companyNetwork = credentials.iceServers.isEmpty();
    m_ua->registerNow();
}

std::shared_ptr<MediaSdpProvider> SipUaPhoneEngine::newMedia(bool silent) const
{
    auto options = m_options.media;
    options.silent = silent;
    // The devices are asked for at each call, so a new call starts with the current choice.
    // Without a device choice, the microphone and speaker already in the options stay.
    if (m_options.devices) {
        options.microphone = m_options.devices->microphone();
        options.speaker = m_options.devices->speaker();
    }
    return std::make_shared<MediaSdpProvider>(std::make_unique<media::MediaSession>(m_iceServers, options));
}

// True means that a session was created, not that anyone answered. onNewSession() runs inside
// call(), so EngineCallStarted is emitted before this returns.
Task<bool> SipUaPhoneEngine::dial(QString number, bool silent)
{
    if (!m_ua)
        co_return false;
    // Numbers come from chat, contacts and directory data: only dialable characters may reach the
    // request URI.
    const auto target = sip::sipUriForNumber(number.trimmed(), m_options.sipDomain);
    if (!target) {
        qCWarning(lcEngine) << "not a dialable number";
        co_return false;
    }
    sip::CallOptions options;
    options.sdpProvider = newMedia(silent);
    // The flag travels on the session because onNewSession() gets nothing else from this call.
    if (silent)
        options.data = {{QStringLiteral("data"), QVariantMap{{silentKey, true}}}};
    co_return m_ua->call(*target, std::move(options)) != nullptr;
}

void SipUaPhoneEngine::onNewSession(sip::Session *session)
{
    const QString id = session->id();
    // The id is the key in m_calls and the name used in the events; a session without one could
    // not be addressed.
    if (id.isEmpty())
        return;
    Call call;
    call.session = session;
    // An incoming session needs its media from here, before anyone can answer it. For an outgoing
    // one the cast gives null if the provider is of another type, and media(id) then finds
    // nothing.
    if (session->direction() == sip::Direction::Incoming) {
        call.media = newMedia(false);
        session->setSdpProvider(call.media);
    } else {
        // The session carries the media dial() gave it.
        call.media = std::dynamic_pointer_cast<MediaSdpProvider>(session->sdpProvider());
    }
    // The entry must exist before the event at the end: a receiver may answer or mute the call at
    // once, and both look it up here.
    m_calls.insert(id, call);

    // The handlers capture the id and look the entry up again instead of holding on to it, as it
    // may be gone or moved by the time they run.
    connect(session, &sip::Session::confirmed, this, [this, id] {
        if (m_calls.contains(id))
            emitEvent(EngineCallConfirmed{id});
    });
    connect(session, &sip::Session::ended, this, [this, id](const sip::EndInfo &info) {
        const auto it = m_calls.find(id);
        if (it == m_calls.end())
            return;
        // The sound devices that could not be opened are named whether the media failed on its own
        // or made the offer or answer fail (then the call ends before any request was sent).
        const media::MediaSession *session = it->media ? it->media->media() : nullptr;
        const bool soundDevice = session && session->failedWith() == media::MediaError::AudioDevice;
        const bool mediaFailed = it->mediaFailed;
        // What the entry knows was read above, since erase() destroys it. The event goes out last,
        // so its receivers no longer find this call in callIds().
        m_calls.erase(it);
        m_video->detach(id);
        // A failed sound device outranks other media failures, and both outrank the protocol's
        // cause. Otherwise a call hung up by the media handler below could pass for an ordinary
        // hang-up.
        CallEndReason reason = endReason(info);
        if (soundDevice)
            reason = CallEndReason::AudioDevice;
        else if (mediaFailed)
            reason = CallEndReason::Media;
        emitEvent(EngineCallEnded{id, reason});
    });
    connect(session, &sip::Session::messageReceived, this,
            [this, id](const QString &contentType, const QByteArray &body) {
                if (!m_calls.contains(id))
                    return;
                // The session matched the whole dialog (Call-ID and both tags): nobody who merely
                // learned the Call-ID can end or fake video.
                m_video->receiveMessage(id, body);
                Q_EMIT messageReceived(id, contentType, body);
            });

    if (auto *m = media(id)) {
        connect(m, &media::MediaSession::failed, this, [this, id](media::MediaError, const QString &detail) {
            const auto it = m_calls.find(id);
            if (it == m_calls.end() || !it->session)
                return;
            qCWarning(lcEngine) << "media of a call failed:" << detail;
            // Set before terminate(), which may emit ended() before it returns; the handler above
            // reads this flag.
            it->mediaFailed = true;
            it->session->terminate();
        });
    }

    const bool silent = isSilent(session->data());
    // Muted before the start is announced. This works only because the entry, with its media, is
    // already in m_calls.
    if (silent)
        setMuted(id, true);
    m_video->attach(id, session, media(id));
    adaptPlayoutSoon();

    emitEvent(EngineCallStarted{id, session->direction() == sip::Direction::Incoming,
                                trimmedOrNone(session->remoteDisplayName()), trimmedOrNone(session->remoteUser())});
}

// While calls run, each one's receive path fits how long it holds the other side's packets back to the
// jitter it measured, on the clock's turns.
void SipUaPhoneEngine::adaptPlayoutSoon()
{
    // One timer serves all calls, so a further call changes nothing while it is pending. With no
    // calls left the chain stops, and the next onNewSession() starts it again.
    if (m_playoutTimer || m_calls.isEmpty())
        return;
    m_playoutTimer = m_clock.schedule(playoutAdaptInterval, [this] {
        // Cleared first, because adaptPlayoutSoon() below returns at once while a timer is noted.
        m_playoutTimer = 0;
        for (const auto &call : std::as_const(m_calls)) {
            if (media::MediaSession *session = call.media ? call.media->media() : nullptr)
                session->adaptPlayoutDelay();
        }
        adaptPlayoutSoon();
    });
}

void SipUaPhoneEngine::emitEvent(PhoneEngineEvent event)
{
    Q_EMIT this->event(event);
}

// An entry whose session is null counts as unknown, so callers may use the session without
// checking it. The result points into m_calls and must not be kept across a change to that table.
const SipUaPhoneEngine::Call *SipUaPhoneEngine::find(const QString &callId) const
{
    const auto it = m_calls.constFind(callId);
    if (it == m_calls.constEnd() || !it->session)
        return nullptr;
    return &*it;
}

void SipUaPhoneEngine::answer(const QString &callId)
{
    if (!m_ua)
        return;
    if (const auto *call = find(callId))
        call->session->answer();
}

// A busy hang-up passes 486, SIP's Busy Here; 0 names no status. A throw is logged and goes no
// further. The entry is not removed here: that happens when the session emits ended().
void SipUaPhoneEngine::terminate(const QString &callId, bool busy)
{
    const auto *call = find(callId);
    if (!call)
        return;
    try {
        call->session->terminate(busy ? 486 : 0);
    } catch (const std::exception &e) {
        qCDebug(lcEngine) << "hang-up failed:" << e.what();
    }
}

// The return value is the session's immediate answer. onHeld runs only if the session then reports
// success; a hold that fails later is logged nowhere here and triggers no callback.
bool SipUaPhoneEngine::hold(const QString &callId, std::function<void()> onHeld)
{
    const auto *call = find(callId);
    if (!call)
        return false;
    return call->session->hold([onHeld = std::move(onHeld)](bool ok) {
        if (ok && onHeld)
            onHeld();
    });
}

bool SipUaPhoneEngine::unhold(const QString &callId)
{
    const auto *call = find(callId);
    return call && call->session->unhold();
}

bool SipUaPhoneEngine::isLocallyHeld(const QString &callId) const
{
    const auto *call = find(callId);
    return call && call->session->isLocallyHeld();
}

void SipUaPhoneEngine::setMuted(const QString &callId, bool muted)
{
    if (auto *m = media(callId))
        m->setMuted(muted);
}

void SipUaPhoneEngine::setSpeaker(bool on)
{
    // A computer plays through the one output device the user chose; the switch is only remembered.
    m_speaker = on;
}

void SipUaPhoneEngine::sendDtmf(const QString &callId, const QString &tones)
{
    if (auto *m = media(callId))
        m->sendDtmf(tones);
}

// Sends the other side of the call to the target. With replacesCallId, the data of that second
// call goes along, so that the target can put the new call in its place; the target number is
// needed either way. Both callbacks are called without a check, so neither may be empty.
void SipUaPhoneEngine::transfer(const QString &callId, std::function<void()> onAccepted,
                                std::function<void()> onFailed, const QString &target,
                                std::optional<QString> replacesCallId)
{
    const auto *call = find(callId);
    const Call *replaced = replacesCallId ? find(*replacesCallId) : nullptr;
    // A replacesCallId that names no live call fails the transfer. Going on without it would send
    // a plain transfer, a different request from the one asked for.
    if (!call || (replacesCallId && !replaced)) {
        onFailed();
        return;
    }
    const auto uri = sip::sipUriForNumber(target.trimmed(), m_options.sipDomain);
    if (!uri) {
        onFailed();
        return;
    }
    std::optional<sip::Replaces> replaces;
    if (replaced)
        replaces = replaced->session->replacesTarget();

    // refer() can fail by throwing or by returning null. Both paths report the failure and return
    // before any signal is connected, so onFailed runs once.
    sip::ReferSubscription *subscription = nullptr;
    try {
        subscription = call->session->refer(*uri, replaces);
    } catch (const std::exception &e) {
        qCDebug(lcEngine) << "transfer not sent:" << e.what();
        onFailed();
        return;
    }
    if (!subscription) {
        onFailed();
        return;
    }
    // Exactly one of the two runs.
    auto done = std::make_shared<bool>(false);
    auto accepted = [done, onAccepted] {
        if (!std::exchange(*done, true))
            onAccepted();
    };
    auto failed = [done, onFailed] {
        if (!std::exchange(*done, true))
            onFailed();
    };
    connect(subscription, &sip::ReferSubscription::accepted, this, accepted);
    connect(subscription, &sip::ReferSubscription::failed, this, failed);
    connect(subscription, &sip::ReferSubscription::requestFailed, this, failed);
    // Catches a subscription that goes away without an outcome, so the caller is not left waiting.
    // After accepted() it has no effect: done is already true, exchange() returns true and
    // onFailed is skipped.
    connect(subscription, &QObject::destroyed, this, failed);
}

// The engine's callId is the session's id(); this gives the session's callId() instead, and none
// while that is empty.
std::optional<QString> SipUaPhoneEngine::sipCallId(const QString &callId) const
{
    const auto *call = find(callId);
    if (!call || call->session->callId().isEmpty())
        return std::nullopt;
    return call->session->callId();
}

bool SipUaPhoneEngine::isRegistered() const
{
    return m_ua && m_ua->isRegistered();
}

// For an unknown call this returns false and done never runs, so the caller must handle that case
// from the return value. renegotiate() works the same way.
bool SipUaPhoneEngine::sendMessage(const QString &callId, const QByteArray &body, const QString &contentType,
                                   std::function<void(int)> done)
{
    const auto *call = find(callId);
    return call && call->session->sendMessage(body, contentType, {}, std::move(done));
}

bool SipUaPhoneEngine::renegotiate(const QString &callId, const sip::OfferOptions &options,
                                   std::function<void(bool)> done)
{
    const auto *call = find(callId);
    return call && call->session->renegotiate(options, std::move(done));
}

sip::Session *SipUaPhoneEngine::session(const QString &callId) const
{
    const auto *call = find(callId);
    return call ? call->session.data() : nullptr;
}

// Unlike find(), this does not ask for a live session: the entry and its provider are enough.
media::MediaSession *SipUaPhoneEngine::media(const QString &callId) const
{
    const auto it = m_calls.constFind(callId);
    if (it == m_calls.constEnd() || !it->media)
        return nullptr;
    return it->media->media();
}

QStringList SipUaPhoneEngine::callIds() const
{
    return m_calls.keys();
}

// Reads the text of a Reason header. For example, SIP ;cause=200 ;text="Call completed elsewhere"
// becomes sip;cause=200;text="callcompletedelsewhere", which passes both tests. A reason of
// another protocol, such as Q.850;cause=16, is refused at the prefix.
bool SipUaPhoneEngine::saysAnsweredElsewhere(const QString &reasonText)
{
    QString text = reasonText.toLower();
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!text.startsWith(QStringLiteral("sip;")))
        return false;
    // The value must end at a semicolon or at the end of the text, so cause=2000 does not match.
    static const QRegularExpression cause200(QStringLiteral(";cause=200(;|$)"));
    return cause200.match(text).hasMatch() || text.contains(QStringLiteral("completedelsewhere"));
}

// The order of the tests matters for a canceled call: before it was established, a reason of cause
// 200 gives AnsweredElsewhere and any other gives Canceled; once established it gives Failed.
// Causes not listed also end as Failed. Media failures known to the engine are not seen here: the
// ended handler puts them over this result.
CallEndReason SipUaPhoneEngine::endReason(const sip::EndInfo &info)
{
    namespace c = sip::causes;
    const auto &cause = info.cause;
    if (cause == c::terminated)
        return CallEndReason::Normal;
    if (cause == c::canceled && !info.established && saysAnsweredElsewhere(info.reasonText))
        return CallEndReason::AnsweredElsewhere;
    if (cause == c::canceled || cause == c::rejected)
        return info.established ? CallEndReason::Failed : CallEndReason::Canceled;
    if (cause == c::busy)
        return CallEndReason::Busy;
    if (cause == QLatin1String("User Denied Media Access"))
        return CallEndReason::Microphone;
    if (cause == QLatin1String("RTP Timeout") || cause == c::webRtcError)
        return CallEndReason::Media;
    if (cause == c::connectionError || cause == c::requestTimeout)
        return CallEndReason::Connection;
    return CallEndReason::Failed;
}

} // namespace vq

namespace vq {

// The options other than the device choice keep their defaults. The engine holds the clock by
// reference, so the clock must outlive it.
const Provider<PhoneEngine> phoneEngineProvider{"phoneEngineProvider", [](Scope &scope) {
                                                    SipUaPhoneEngineOptions options;
                                                    options.devices = scope.share(audioDeviceChoiceProvider);
                                                    return std::make_shared<SipUaPhoneEngine>(scope.read(clockProvider),
                                                                                              std::move(options));
                                                }};

} // namespace vq
