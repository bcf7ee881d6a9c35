/*
 * Confirms a pairing code and signs the device in with it, and follows the pairing link that is
 * currently pending. PairingLinkModel mirrors the link controller's state and hands the arrival to
 * an embedded ConfirmPairingModel, which can also be given a bare payload from a code. pair()
 * marks the model busy and starts run(), whose failures come back through fail() as wording that
 * is put into text when it is read. Dismissing an arrival goes through the link controller, whose
 * stateChanged brings PairingLinkModel up to date.
 */
#include "features/session_views/pairing_models.h"

#include "app/text/messages.h"
#include "core/detached_task.h"
#include "features/auth/auth_controller.h"

namespace vq {

ConfirmPairingModel::ConfirmPairingModel(QObject *parent)
    : ScreenModel(parent)
{
}

ConfirmPairingModel::~ConfirmPairingModel() = default;

void ConfirmPairingModel::wire(Scope &scope)
{
    m_auth = &scope.read(authControllerProvider);
    m_links = &scope.read(pairingLinkProvider);
    connect(m_auth, &AuthController::stateChanged, this, &ConfirmPairingModel::changed);
}

QVariant ConfirmPairingModel::payloadValue() const { return m_payload ? QVariant::fromValue(*m_payload) : QVariant(); }

void ConfirmPairingModel::setPayload(const QVariant &payload)
{
    // Once an arrival is set its code stays in force, so the two properties may be assigned in
    // either order.
    if (m_arrival || !payload.canConvert<PairingPayload>())
        return;
    m_payload = payload.value<PairingPayload>();
    Q_EMIT changed();
}

void ConfirmPairingModel::setArrival(const QVariant &arrival)
{
    const auto ref = arrival.value<PairingArrivalRef>();
    // A rejected arrival has no payload to confirm. Setting the same arrival again must not clear
    // the busy flag or the error on show.
    if (!ref || !ref->payload() || ref == m_arrival)
        return;
    m_arrival = ref;
    m_payload = *ref->payload();
    m_busy = false;
    m_error = {};
    Q_EMIT changed();
}

QString ConfirmPairingModel::authority() const { return m_payload ? pbxAuthority(m_payload->apiUrl) : QString(); }

QString ConfirmPairingModel::number() const { return m_payload ? m_payload->number : QString(); }

// Signed in as 12, a link for 34 gives the notice and a link for 12 gives none. A code that did
// not come from a link never gives one.
QString ConfirmPairingModel::replaceNotice() const
{
    if (!m_arrival || !m_payload || !m_auth)
        return {};
    const auto *in = std::get_if<AuthSignedIn>(&m_auth->state());
    if (!in || in->identity.primaryNumber == m_payload->number)
        return {};
    return device().pairLinkReplaces(in->identity.primaryNumber, m_payload->number);
}

QString ConfirmPairingModel::title() const { return attached() ? device().get(u"confirmTitle") : QString(); }

QString ConfirmPairingModel::body() const { return attached() ? device().get(u"confirmBody") : QString(); }

QString ConfirmPairingModel::ringsLine() const
{
    return attached() ? device().get(u"confirmRings", {{QStringLiteral("number"), number()}}) : QString();
}

QString ConfirmPairingModel::actionLabel() const
{
    if (!attached())
        return {};
    return m_busy ? text("confirmConnecting") : device().get(u"confirmAction");
}

QString ConfirmPairingModel::secondLabel() const
{
    if (!attached())
        return {};
    return m_arrival ? l10n().cancel() : device().get(u"confirmAnotherCode");
}

void ConfirmPairingModel::pair()
{
    if (m_busy || !m_payload || !attached())
        return;
    // Set before the task starts, so a second press is turned away by the check above.
    m_busy = true;
    m_error = {};
    Q_EMIT changed();
    // Payload and arrival are passed by value, so the coroutine keeps its own copies if the
    // properties change while it waits.
    runDetached(run(*m_payload, m_arrival), "Pairing this device");
}

void ConfirmPairingModel::second()
{
    if (m_busy || !attached())
        return;
    if (m_arrival)
        m_links->dismiss(m_arrival);
    else
        Q_EMIT goBack();
}

// Ends the busy state so that pair() can be called again; the payload is kept for that retry.
void ConfirmPairingModel::fail(Wording error)
{
    m_busy = false;
    m_error = std::move(error);
    Q_EMIT changed();
}

// Each handler turns its exception into a Wording. The lambdas run later, after the handler has
// ended, so they capture copies and never the exception reference itself. The arrival is dismissed
// only after success, which leaves a failed link pending for another try.
Task<> ConfirmPairingModel::run(PairingPayload payload, PairingArrivalRef arrival)
{
    try {
        co_await m_tasks(m_auth->pair(payload.apiUrl, payload.token, payload.tlsPin));
        // Signed in: the router leaves the page; busy stays until then.
        if (arrival)
            m_links->dismiss(arrival);
    } catch (const PbxLinkException &e) {
        const PbxLinkFailure failure = e.failure();
        fail([failure](const AppLocalizations &l10n, const PlatformCapabilities &platform) {
            return pbxLinkMessage(l10n, failure, platform);
        });
    } catch (const ApiException &e) {
        const ApiException error = e;
        // An API error is worded differently for a link than for a scanned or pasted code.
        const bool fromLink = arrival != nullptr;
        fail([error, fromLink](const AppLocalizations &l10n, const PlatformCapabilities &platform) {
            return fromLink ? pairingLinkErrorMessage(l10n, error, platform) : apiErrorMessage(l10n, error, platform);
        });
    } catch (const SessionStorageException &e) {
        // The storage refused before anything was sent: say so, and why in the user's language (the
        // store's own words are English and went to the log).
        const QString reason = e.reason();
        fail([reason](const AppLocalizations &l10n, const PlatformCapabilities &) {
            return l10n.text(u"secureStoreRefusedCode", {{QStringLiteral("reason"), secureStoreReason(l10n, reason)}});
        });
    } catch (const std::exception &) {
        // Fallback for other standard exceptions; it has to stay the last handler.
        fail(catalogueText("apiSomethingWentWrong"));
    }
}

PairingLinkModel::PairingLinkModel(QObject *parent)
    : ScreenModel(parent)
{
}

void PairingLinkModel::wire(Scope &scope)
{
    m_links = &scope.read(pairingLinkProvider);
    connect(m_links, &PairingLinkController::stateChanged, this, &PairingLinkModel::follow);
    // A link may have been pending before this page was made, and no signal would announce it, so
    // the state is read once here.
    follow();
}

// The serial rises with each change of state, including a change to none: from nothing to link A
// gives 1, back to nothing 2, then link B 3. A signal without a new state leaves it alone.
void PairingLinkModel::follow()
{
    if (m_links->state() == m_shown)
        return;
    m_shown = m_links->state();
    ++m_serial;
    Q_EMIT changed();
}

QString PairingLinkModel::kind() const
{
    if (!m_shown)
        return QStringLiteral("none");
    return m_shown->isRejected() ? QStringLiteral("rejected") : QStringLiteral("confirm");
}

void PairingLinkModel::close()
{
    // Dismisses the arrival this page shows, not whatever the controller holds by then.
    if (m_links && m_shown)
        m_links->dismiss(m_shown);
}

} // namespace vq
