/*
 * Derives the phone's status line from its state, and decides how long a line that was ready may
 * go on looking ready. A new state goes to PhoneLineGrace::update() first, and inGrace() is then
 * passed to describePhoneLine(); in the other order the answer would rest on the previous state.
 */
#include "app/shell/phone_status_line.h"

#include "app/text/messages.h"
#include "app/text/phone_number_format.h"
#include "features/phone/phone_messages.h"
#include "l10n/app_localizations.h"

namespace vq {

namespace {

bool readyWithoutError(const PhoneState &phone) { return !phone.error && phone.status == PhoneStatus::Ready; }

} // namespace

PhoneStatusLine describePhoneLine(const PhoneState &phone, bool inGrace, const AuthState &auth,
                                  const AppLocalizations &l10n, const PlatformCapabilities &platform)
{
    PhoneStatusLine line;
    // Grace outranks the status, so during it a Connecting phone takes the ready branch and does
    // not reach the switch.
    const bool looksReady = inGrace || readyWithoutError(phone);
    if (looksReady) {
        if (const auto *in = std::get_if<AuthSignedIn>(&auth))
            line.label = l10n.text(u"phoneReadyNumber",
                                   {{QStringLiteral("number"), formatPhoneNumber(in->identity.primaryNumber)}});
        else
            line.label = l10n.text(u"phoneReady");
        line.tone = QStringLiteral("ready");
        if (platform.isPhone())
            line.detail = l10n.text(u"phoneReadyDetail");
    } else if (phone.error) {
        line.label = phoneErrorMessage(l10n, *phone.error, platform);
        line.tone = QStringLiteral("broken");
        line.soundDevices = *phone.error == PhoneError::AudioDevice;
    } else {
        switch (phone.status) {
        case PhoneStatus::Connecting:
            line.label = l10n.text(u"phoneConnectingPbx");
            line.tone = QStringLiteral("pending");
            break;
        case PhoneStatus::Idle:
            line.label = l10n.text(u"phoneOff");
            line.tone = QStringLiteral("idle");
            break;
        // Same label as Connecting; only the tone and the retry below tell the two apart.
        case PhoneStatus::Error:
            line.label = l10n.text(u"phoneConnectingPbx");
            line.tone = QStringLiteral("broken");
            break;
        case PhoneStatus::Incoming:
        case PhoneStatus::Answering:
        case PhoneStatus::Calling:
            line.label = callProgressLabel(l10n, phone.status);
            line.tone = QStringLiteral("pending");
            break;
        case PhoneStatus::InCall:
            line.label = l10n.text(u"phoneConnected");
            line.tone = QStringLiteral("ready");
            break;
        case PhoneStatus::Ready:
            break;
        }
    }
    // Judged apart from the error: an error while Connecting offers no retry, while an Idle phone
    // outside the grace does.
    line.retry = !inGrace && (phone.status == PhoneStatus::Error || phone.status == PhoneStatus::Idle);
    return line;
}

bool phoneProblemShown(const PhoneState &phone)
{
    return phone.error || (phone.status != PhoneStatus::Ready && phone.status != PhoneStatus::Connecting);
}

PhoneLineGrace::PhoneLineGrace(Clock &clock, const PhoneState &initial)
    : m_clock(clock)
    , m_wasReady(readyWithoutError(initial))
{
}

// The scheduled callback captures this, so it must not outlive the object.
PhoneLineGrace::~PhoneLineGrace() { cancel(); }

void PhoneLineGrace::update(const PhoneState &phone, bool foreground)
{
    if (readyWithoutError(phone)) {
        cancel();
        m_wasReady = true;
        return;
    }
    const bool connecting = phone.status == PhoneStatus::Connecting;
    const bool idleInBackground = phone.status == PhoneStatus::Idle && !foreground;
    if (!phone.error && m_wasReady && (connecting || idleInBackground)) {
        // The timer is started once and not moved by later updates: Connecting at 0 ms and again
        // at 1500 ms still expires at 2000 ms. Idle in the background starts none.
        if (connecting && m_timer == 0) {
            m_timer = m_clock.schedule(grace, [this] {
                // Both are cleared before the signal, so a handler that asks inGrace() gets false.
                m_timer = 0;
                m_wasReady = false;
                Q_EMIT expired();
            });
        }
        return;
    }
    cancel();
    m_wasReady = false;
}

bool PhoneLineGrace::inGrace(const PhoneState &phone) const
{
    // Knows nothing of the foreground; it relies on update() having cleared m_wasReady for a phone
    // that is idle in the foreground.
    return m_wasReady && !phone.error && (phone.status == PhoneStatus::Connecting || phone.status == PhoneStatus::Idle);
}

void PhoneLineGrace::cancel()
{
    if (m_timer != 0)
        m_clock.cancel(m_timer);
    m_timer = 0;
}

} // namespace vq
