/*
 * Reads the account's paired devices and works out from them what this device may do and which
 * limited devices await confirmation. PairedDevicesList loads at construction, when the client
 * changes and on return to the foreground; ContentTrustHolder merges its list with the device
 * known from sign-in. Confirming or revoking sends the request and then refreshes the list, so the
 * outcome reaches the holder through the same changed signal.
 */
#include "paired_devices.h"

#include "features/auth/auth_api.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "core/app_foreground.h"

#include "core/detached_task.h"

namespace vq {

const Provider<PairedDevicesList> pairedDevicesProvider{
    "pairedDevicesProvider",
    [](Scope &scope) {
        return std::make_shared<PairedDevicesList>(scope.read(authenticatedClientProvider),
                                                   scope.read(appForegroundProvider));
    },
    Lifetime::DisposeWhenUnused};

const Provider<ContentTrustHolder> contentTrustProvider{
    "contentTrustProvider",
    [](Scope &scope) {
        // The list is watched, not just read, and the holder keeps the Watch: the list is disposed
        // when unused, and the holder needs it for its whole life.
        return std::make_shared<ContentTrustHolder>(scope.read(authControllerProvider),
                                                    scope.watch(pairedDevicesProvider));
    },
    Lifetime::DisposeWhenUnused};

PairedDevicesList::PairedDevicesList(AuthenticatedClient &client, Observable<bool> &foreground)
    : m_client(client)
{
    connect(&m_client, &AuthenticatedClient::changed, this, &PairedDevicesList::refresh);
    // Set before connecting, so that the first change is compared with the real state. Only false
    // to true reloads; true to false is just recorded.
    m_foreground = foreground.value();
    connect(&foreground, &ObservableBase::changed, this, [this, &foreground] {
        const bool back = foreground.value() && !m_foreground;
        m_foreground = foreground.value();
        if (back)
            refresh();
    });
    refresh();
}

void PairedDevicesList::refresh()
{
    const RequestTicket request = m_loads.next();
    // Without a client the list is ready but empty, and m_read stays false to tell this from an
    // empty list that was really read.
    if (!m_client.client()) {
        m_status = Status::ready;
        m_devices.clear();
        m_error.reset();
        m_read = false;
        Q_EMIT changed();
        return;
    }
    // The devices and m_read of the last load stay in place during a re-read. A refresh while
    // already loading starts another load without a second signal.
    if (m_status != Status::loading) {
        m_status = Status::loading;
        Q_EMIT changed();
    }
    runDetached(load(request), "Loading the paired devices");
}

Task<> PairedDevicesList::load(RequestTicket request)
{
    AccountApi api(*m_client.client());
    std::optional<QList<PairedDevice>> devices;
    std::optional<ApiException> error;
    try {
        devices = co_await request(api.devices());
    } catch (const ApiException &e) {
        error = e;
    }
    // A failure drops the earlier devices and clears m_read; a success clears the earlier error,
    // even when the list is empty.
    m_status = devices ? Status::ready : Status::failed;
    m_read = devices.has_value();
    m_devices = devices.value_or(QList<PairedDevice>{});
    m_error = error;
    Q_EMIT changed();
}

// For a list of A (limited), B (current) and C (not limited), the device is B, and pending is A
// alone if B can manage others. Without a list the sign-in device stands and nothing is pending.
ContentTrust deriveContentTrust(const std::optional<PairedDevice> &identityDevice,
                                const std::optional<QList<PairedDevice>> &list)
{
    ContentTrust trust;
    trust.device = identityDevice;
    if (!list)
        return trust;
    for (const auto &device : *list) {
        if (device.current)
            trust.device = device;
    }
    // Needs its own pass: the current device may come after the limited ones in the list.
    if (trust.canManageOthers()) {
        for (const auto &device : *list) {
            if (!device.current && device.contentAccess == ContentAccess::limited)
                trust.pending << device;
        }
    }
    return trust;
}

ContentTrustHolder::ContentTrustHolder(AuthController &auth, Watch<PairedDevicesList> list)
    : m_auth(auth)
    , m_list(std::move(list))
{
    connect(&m_auth, &AuthController::stateChanged, this, &ContentTrustHolder::update);
    connect(m_list.get(), &PairedDevicesList::changed, this, &ContentTrustHolder::update);
    update();
}

void ContentTrustHolder::update()
{
    std::optional<PairedDevice> identityDevice;
    if (const auto *in = std::get_if<AuthSignedIn>(&m_auth.state()))
        identityDevice = in->identity.device;
    // While a list the PBX gave is read again it still decides: this device does not fall back to the
    // access it had at sign-in for the length of each re-read (which would show the notice again and
    // report the confirmation anew), and a waiting device's banner stays to say how its confirmation went.
    std::optional<QList<PairedDevice>> loaded;
    if (m_list->known())
        loaded = m_list->devices();
    auto next = deriveContentTrust(identityDevice, loaded);
    // A re-read signals at its start and its end; listeners hear of it only if the derived trust
    // differs.
    if (next == m_value)
        return;
    m_value = std::move(next);
    Q_EMIT changed();
}

namespace {

// The device is taken by value so that it lives in the coroutine across the awaits; the scope is a
// reference and must outlive the task.
Task<> changeDevice(Scope &scope, PairedDevice device, bool confirm)
{
    const auto client = scope.read(authenticatedClientProvider).client();
    if (!client)
        co_return;
    AccountApi api(*client);
    std::optional<ApiException> failure;
    try {
        if (confirm)
            co_await api.confirmDevice(device.id);
        else
            co_await api.revokeDevice(device.id);
    } catch (const ApiException &e) {
        // Kept rather than thrown here, so that the list is refreshed after a failure too; the
        // caller gets the error afterwards.
        failure = e;
    }
    // The list is read again even when the page that asked is gone.
    if (scope.exists(pairedDevicesProvider))
        scope.read(pairedDevicesProvider).refresh();
    if (failure)
        throw *failure;
}

} // namespace

Task<> confirmPairedDevice(Scope &scope, PairedDevice device) { return changeDevice(scope, std::move(device), true); }

Task<> revokePairedDevice(Scope &scope, PairedDevice device) { return changeDevice(scope, std::move(device), false); }

} // namespace vq
