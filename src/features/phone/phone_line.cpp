// The phone controller's line: bringing it up (the phone session from the PBX, the trust check of the
// SIP address, the engine started), taking it down, the registration events, renewing the credentials
// before they expire, the reconnect after a failure and the restart after a network change.
//
// Rules of this file: one phone-session request at a time (m_provisioning), and each drops its outcome
// when a stop came meanwhile (the line's ticket). Engine failures count only while the line is
// provisioned; during a call they only set the error, and the call goes on. A failure retries after
// reconnectDelay only where waiting can mend it (no answer, a server error, a start that threw, a lost
// connection); refused or expired credentials and an untrusted address wait for the next start. The
// renewal runs a third of the remaining time before the expiry (at most a minute); a failed renewal is
// retried after a third of what is left (at most 10 s), and the expiry timer ends the line with
// SessionExpired when no renewal succeeded. A renewal that moves the session elsewhere expires the line.

#include "features/phone/phone_controller.h"

#include "core/detached_task.h"
#include "core/pbx_link.h"
#include "features/auth/authenticated_client.h"
#include "features/phone/phone_api.h"
#include "features/phone/phone_controller_p.h"
#include "features/phone/phone_engine.h"

#include <QUrl>

namespace vq {

namespace {

constexpr milliseconds reconnectDelay{5000};
constexpr milliseconds networkSettleDelay{1000};

QString displayNameOf(const MobileIdentity &identity)
{
    if (identity.person && !identity.person->displayName.isEmpty())
        return identity.person->displayName;
    return identity.label;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Bringing the line up and down

Task<> PhoneController::start(std::optional<PhoneError> showing)
{
    if (m_provisioning || hasCall())
        co_return;
    const auto line = lineAccess();
    if (!line)
        co_return;

    if (showing) {
        stop(PhoneStatus::Error);
        update([&](PhoneState &s) { s.error = showing; });
    } else {
        stop(PhoneStatus::Connecting);
    }
    const RequestTicket request = m_line.current();
    const SessionAnswer session = co_await requestSession(line->client, request);
    if (const auto &failure = session.failure) {
        const int status = failure->statusCode();
        qCInfo(lcPhone) << "phone session failed:" << failure->toString();
        fail(status == 0 ? PhoneError::PbxUnreachable : PhoneError::ProvisioningFailed, status == 0 || status >= 500);
        co_return;
    }
    co_await bringUp(request, *session.credentials, line->trust, line->displayName);
}

std::optional<PhoneController::LineAccess> PhoneController::lineAccess() const
{
    auto client = m_session.client();
    const auto *in = signedIn(m_authState);
    if (!client || !in)
        return std::nullopt;
    return LineAccess{std::move(*client), in->trust, displayNameOf(in->identity)};
}

Task<PhoneController::SessionAnswer> PhoneController::requestSession(ApiClient client, RequestTicket line)
{
    m_provisioning = true;
    SessionAnswer answer;
    try {
        answer.credentials = co_await line(PhoneSessionApi(std::move(client)).create());
    } catch (const ApiException &e) {
        answer.failure = e;
    }
    m_provisioning = false;
    co_return answer;
}

Task<> PhoneController::bringUp(RequestTicket line, PhoneCredentials credentials, std::optional<PbxTrust> trust,
                                QString displayName)
{
    if (credentials.expiresAt <= m_clock.now()) {
        expire();
        co_return;
    }
    std::optional<QSslConfiguration> tls;
    try {
        tls = sipSocketClient(QUrl(credentials.url), trust, m_plainHttpAllowed);
    } catch (const PbxLinkException &e) {
        qCWarning(lcPhone) << "the SIP address is not trusted:" << e.toString();
        fail(PhoneError::InsecureConnection, false);
        co_return;
    }
    m_provisioned = true;

    bool failed = false;
    try {
        scheduleExpiry(credentials);
        co_await line(m_engine.start(credentials, displayName, tls));
    } catch (const std::exception &e) {
        qCWarning(lcPhone) << "the SIP stack did not start:" << e.what();
        failed = true;
    }
    if (failed)
        fail(PhoneError::ConnectionFailed, true);
}

void PhoneController::stop(PhoneStatus next)
{
    cancelPendingDial();
    m_line.supersede();
    m_provisioning = false;
    m_provisioned = false;
    m_sessionAddress.reset();
    m_addressOfRecord.reset();
    m_expiry.reset();
    cancelTimer(m_renewalTimer);
    cancelTimer(m_expiryTimer);
    cancelTimer(m_reconnectTimer);
    const auto callUiId = std::exchange(m_callUiId, std::nullopt);
    m_mainCall.reset();
    m_endingLocally = false;
    m_autoHeldNativeCall.reset();
    // The engine drops every call, the second leg with them.
    m_legAttempt.supersede();
    m_leg.reset();
    m_legDialPending = false;
    m_legTarget.clear();
    m_mergeInFlight.reset();
    m_mergeLegEnded = false;
    m_engine.stop();
    if (callUiId)
        runDetached(m_callUi.end(*callUiId), "Ending the call in the call UI");
    PhoneState rest;
    rest.status = next;
    publish(rest);
}

void PhoneController::fail(PhoneError error, bool retry)
{
    const PhoneError shown = m_state.error == PhoneError::WakeCallLost ? PhoneError::WakeCallLost : error;
    update([&](PhoneState &s) {
        s.status = PhoneStatus::Error;
        s.error = shown;
    });
    if (retry)
        scheduleReconnect();
}

void PhoneController::scheduleReconnect()
{
    cancelTimer(m_reconnectTimer);
    m_reconnectTimer = m_clock.schedule(reconnectDelay, [this] {
        m_reconnectTimer = 0;
        if (m_state.status == PhoneStatus::Error)
            runDetached(start(m_state.error), "Reconnecting the line");
    });
}

void PhoneController::reportEngineProblem(PhoneError error)
{
    if (hasCall() || (error == PhoneError::RenewalFailed && m_engine.isRegistered())) {
        update([&](PhoneState &s) { s.error = error; });
        return;
    }
    fail(error, error == PhoneError::ConnectionLost);
}

void PhoneController::expire()
{
    stop(PhoneStatus::Error);
    update([](PhoneState &s) { s.error = PhoneError::SessionExpired; });
}

// ---------------------------------------------------------------------------------------------
// Renewal

void PhoneController::scheduleExpiry(const PhoneCredentials &credentials)
{
    const auto previousExpiry = m_expiry;
    m_sessionAddress = credentials.url;
    m_addressOfRecord = credentials.addressOfRecord;
    m_expiry = credentials.expiresAt;
    cancelTimer(m_renewalTimer);
    cancelTimer(m_expiryTimer);

    const qint64 remaining = m_clock.now().msecsTo(credentials.expiresAt);
    if (remaining <= 0) {
        expire();
        return;
    }
    m_expiryTimer = m_clock.schedule(milliseconds(remaining), [this] {
        m_expiryTimer = 0;
        expire();
    });
    if (previousExpiry && !(credentials.expiresAt > *previousExpiry))
        return;
    const qint64 margin = std::min<qint64>(remaining / 3, 60000);
    scheduleRenewal(milliseconds(remaining - margin));
}

Task<> PhoneController::renew()
{
    if (!m_provisioned || m_provisioning)
        co_return;
    const auto line = lineAccess();
    if (!line)
        co_return;
    const SessionAnswer session = co_await requestSession(line->client, m_line.current());
    if (const auto &failure = session.failure) {
        qCInfo(lcPhone) << "renewal failed:" << failure->toString();
        if (failure->statusCode() == 401 || failure->statusCode() == 403) {
            expire();
        } else {
            reportEngineProblem(PhoneError::RenewalFailed);
            retryRenewal();
        }
        co_return;
    }

    const PhoneCredentials &credentials = *session.credentials;
    if (credentials.expiresAt <= m_clock.now()) {
        expire();
        co_return;
    }
    if (credentials.url == m_sessionAddress && credentials.addressOfRecord == m_addressOfRecord) {
        try {
            m_engine.updateCredentials(credentials);
            scheduleExpiry(credentials);
            if (m_state.error == PhoneError::RenewalFailed)
                update([](PhoneState &s) { s.error = std::nullopt; });
        } catch (const std::exception &e) {
            qCWarning(lcPhone) << "renewed credentials not applied:" << e.what();
            reportEngineProblem(PhoneError::RegistrationFailed);
            retryRenewal();
        }
        co_return;
    }
    // The PBX moved this line to another address or address of record: the registration in use
    // cannot follow, so the line starts again on the new credentials.
    qCInfo(lcPhone) << "the phone session moved; restarting the line";
    stop(PhoneStatus::Connecting);
    co_await bringUp(m_line.current(), credentials, line->trust, line->displayName);
}

void PhoneController::retryRenewal()
{
    if (!m_expiry)
        return;
    const qint64 remaining = m_clock.now().msecsTo(*m_expiry);
    if (remaining <= 1000)
        return;
    scheduleRenewal(milliseconds(std::min<qint64>(remaining / 3, 10000)));
}

void PhoneController::scheduleRenewal(milliseconds delay)
{
    cancelTimer(m_renewalTimer);
    m_renewalTimer = m_clock.schedule(delay, [this] {
        m_renewalTimer = 0;
        runDetached(renew(), "Renewing the phone session");
    });
}

// ---------------------------------------------------------------------------------------------
// Registration and network

void PhoneController::onRegistered()
{
    if (m_queuedNumber) {
        const QString number = *m_queuedNumber;
        dropQueue();
        runDetached(dialNow(number, m_dial.current()), "Dialling the queued call");
        return;
    }
    if (!hasCall()) {
        update([](PhoneState &s) {
            s.status = PhoneStatus::Ready;
            s.error = std::nullopt;
        });
        return;
    }
    if (m_state.error == PhoneError::RenewalFailed || m_state.error == PhoneError::RegistrationFailed
        || m_state.error == PhoneError::ConnectionLost)
        update([](PhoneState &s) { s.error = std::nullopt; });
}

void PhoneController::onNetworkChanged()
{
    cancelTimer(m_networkTimer);
    m_networkTimer = m_clock.schedule(networkSettleDelay, [this] {
        m_networkTimer = 0;
        if (hasCall() || m_state.hasCallStatus() || m_provisioning)
            return;
        if (signedIn(m_authState))
            startSoon("Restarting the line after a network change");
    });
}

} // namespace vq
