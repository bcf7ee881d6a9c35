/*
 * Turns a typed address into a link to a PBX that answers, one check at a time. check() refuses a
 * malformed address on the spot; otherwise it sets m_checking and starts run(), which ends in
 * linkReady or in fail(). Both ends clear m_checking, so another check can start. wire() has to
 * come first, because run() works with the services it stores.
 */
#include "features/session_views/address_model.h"

#include "app/text/messages.h"
#include "core/api_address.h"
#include "core/detached_task.h"
#include "core/local_network_gate.h"

namespace vq {

const Provider<Observable<QString>> addressDraftProvider{
    "addressDraftProvider", [](Scope &) { return std::make_shared<Observable<QString>>(); }};

AddressModel::AddressModel(QObject *parent)
    : ScreenModel(parent)
{
}

AddressModel::~AddressModel() = default;

void AddressModel::wire(Scope &scope)
{
    m_gate = &scope.read(localNetworkGateProvider);
    m_resolver = &scope.read(pbxLinkResolverProvider);
    m_connectApi = scope.read(connectApiFactoryProvider);
    m_draft = &scope.read(addressDraftProvider);
    // An address set before wiring wins over the draft; the draft only fills an empty field.
    if (m_address.isEmpty())
        m_address = m_draft->value();
}

void AddressModel::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    // Before wire() there is no draft to write to, so the address is kept in the model alone.
    if (m_draft)
        m_draft->set(address);
    Q_EMIT changed();
}

QString AddressModel::checkLabel() const
{
    if (m_checking)
        return text("addressChecking");
    return text(m_unreachable ? "tryAgain" : "addressCheck");
}

QString AddressModel::codeHeading() const { return text(desktop() ? "addressHaveCode" : "addressHaveQr"); }

QString AddressModel::codeLabel() const { return text(desktop() ? "addressPasteCode" : "addressScanCode"); }

QString AddressModel::codeButtonLabel() const { return text(desktop() ? "addressPasteCode" : "scanQrCode"); }

QString AddressModel::codeLocation() const
{
    return desktop() ? QStringLiteral("/connect") : QStringLiteral("/connect/scan");
}

void AddressModel::check()
{
    if (m_checking || !attached())
        return;
    QString url;
    try {
        url = normalizeApiAddress(m_address);
    } catch (const ApiAddressException &e) {
        fail(catalogueText(e.error() == ApiAddressError::insecure ? "addressInsecure" : "addressInvalid"), false);
        return;
    }
    // Set before the task starts, so a second check() stops at the guard above.
    m_checking = true;
    m_unreachable = false;
    m_error = {};
    Q_EMIT changed();
    runDetached(run(url), "Checking a PBX address");
}

void AddressModel::fail(Wording error, bool unreachable)
{
    m_checking = false;
    m_unreachable = unreachable;
    m_error = std::move(error);
    Q_EMIT changed();
}

Task<> AddressModel::run(QString url)
{
    try {
        co_await m_tasks(m_gate->waitForAccess(url));
        const PbxLink link = co_await m_tasks(m_resolver->resolve(url, std::nullopt));
        ConnectApi api = m_connectApi(link);
        // The lambda holds its own copy of api, and mutable lets the call use that copy as a
        // non-const object.
        std::function<Task<>()> call = [api]() mutable { return api.checkReachable(); };
        co_await m_tasks(overPbxLink<void>(link, std::move(call)));
        // Cleared before linkReady, so its receivers already see a finished check.
        m_checking = false;
        Q_EMIT changed();
        Q_EMIT linkReady(QVariant::fromValue(link));
    } catch (const PbxLinkException &e) {
        const PbxLinkFailure failure = e.failure();
        fail([failure](const AppLocalizations &l10n,
                       const PlatformCapabilities &platform) { return pbxLinkMessage(l10n, failure, platform); },
             false);
    } catch (const ApiException &e) {
        // Status 0 means no HTTP answer: unreachable is set and checkLabel() turns to "tryAgain".
        // A status such as 503 is an answer, so the label stays "addressCheck".
        if (e.statusCode() == 0) {
            fail(catalogueText("addressNoAnswer"), true);
        } else {
            // Copied because the wording runs later, when e no longer exists.
            const ApiException error = e;
            fail([error](const AppLocalizations &l10n,
                         const PlatformCapabilities &platform) { return apiErrorMessage(l10n, error, platform); },
                 false);
        }
    } catch (const std::exception &) {
        fail(catalogueText("apiSomethingWentWrong"), false);
    }
}

} // namespace vq
