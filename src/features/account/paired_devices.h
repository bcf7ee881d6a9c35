#pragma once
// The phones and computers paired with the signed-in number, and the content trust derived from them:
// whether this device sees only recent chat and files, and which other devices wait for confirmation.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/api_exception.h"
#include "core/task_guard.h"
#include "features/auth/auth_models.h"

#include <QList>
#include <QObject>

#include "core/task.h"

#include <optional>

namespace vq {

class AuthController;
class AuthenticatedClient;

// The list as read from the PBX: loading, loaded, or failed (not retried on its own).
class PairedDevicesList : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, ready, failed };

    // foreground: whether the application is in the foreground.
    PairedDevicesList(AuthenticatedClient &client, Observable<bool> &foreground);

    Status status() const { return m_status; }
    // Empty unless ready, or loading again after a read that succeeded (the list it read stays).
    const QList<PairedDevice> &devices() const { return m_devices; }
    // Ready, or read again after a read that succeeded: devices() holds a list the PBX gave.
    bool known() const { return m_status == Status::ready || (m_status == Status::loading && m_read); }
    const std::optional<ApiException> &error() const { return m_error; }

    // Reads the list again: empty without a session client, else GET "/v1/mobile/devices".
    void refresh();

Q_SIGNALS:
    void changed();

private:
    Task<> load(RequestTicket request);

    AuthenticatedClient &m_client;
    Status m_status = Status::loading;
    QList<PairedDevice> m_devices;
    std::optional<ApiException> m_error;
    // The last read succeeded.
    bool m_read = false;
    bool m_foreground = true;
    TaskGuard m_tasks;
    // Each refresh supersedes the load before it.
    LatestRequest m_loads{m_tasks};
};

// Lives while watched; re-reads on every change of the session client and every return to the
// foreground.
extern const Provider<PairedDevicesList> pairedDevicesProvider;

struct ContentTrust {
    // This device's record, or none.
    std::optional<PairedDevice> device;
    // Other devices of the number waiting with limited access (only when this one may manage them).
    QList<PairedDevice> pending;

    bool limited() const { return device && device->contentAccess == ContentAccess::limited; }
    bool canManageOthers() const { return device && device->contentAccess != ContentAccess::limited; }
    bool operator==(const ContentTrust &) const = default;
};

// Derives the trust: the signed-in identity's device, replaced by the list's current entry once
// the list is loaded; pending devices only for a device with full access and a loaded list.
// list: the devices when the list is loaded, none while it loads or after it failed.
ContentTrust deriveContentTrust(const std::optional<PairedDevice> &identityDevice,
                                const std::optional<QList<PairedDevice>> &list);

class ContentTrustHolder : public QObject {
    Q_OBJECT
public:
    ContentTrustHolder(AuthController &auth, Watch<PairedDevicesList> list);
    const ContentTrust &value() const { return m_value; }

Q_SIGNALS:
    void changed();

private:
    void update();

    AuthController &m_auth;
    Watch<PairedDevicesList> m_list;
    ContentTrust m_value;
};

// Lives while watched.
extern const Provider<ContentTrustHolder> contentTrustProvider;

// Confirms or disconnects another device of the number with the session client (nothing without
// one), then re-reads the list whatever the outcome. Throws ApiException.
Task<> confirmPairedDevice(Scope &scope, PairedDevice device);
Task<> revokePairedDevice(Scope &scope, PairedDevice device);

} // namespace vq
