#pragma once
// Whether chat and files can reach the PBX, and through which client: the link is pending until it
// has been decided, unavailable when the PBX refuses or cannot prove its identity, or ready with the
// collaboration client. That client trusts only the PBX's own authority (always over TLS) when the
// stored trust carries a pin, and is the session's client otherwise. A session paired without a pin on
// a plain-http or private address learns the authority at first use and stores it.

#include "core/api_client.h"
#include "core/clock.h"
#include "core/pbx_link.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vq {

class SecureSessionStore;

struct LinkPending {
    friend bool operator==(const LinkPending &, const LinkPending &) = default;
};

// noCertificate or certificateChanged.
struct LinkUnavailable {
    PbxLinkFailure failure = PbxLinkFailure::certificateChanged;
    friend bool operator==(const LinkUnavailable &, const LinkUnavailable &) = default;
};

struct LinkReady {
    std::shared_ptr<ApiClient> client;
    // The trust behind the client was learned at first use (false for the session's client).
    bool firstUse = false;
    friend bool operator==(const LinkReady &a, const LinkReady &b)
    {
        return a.client == b.client && a.firstUse == b.firstUse;
    }
};

using CollaborationLink = std::variant<LinkPending, LinkUnavailable, LinkReady>;

inline bool isLinkUnavailable(const CollaborationLink &link) { return std::holds_alternative<LinkUnavailable>(link); }

// "API_CERTIFICATE_REJECTED" or "COLLABORATION_INSECURE_TRANSPORT".
bool isTransportRefusal(const ApiException &error);

// Decides the link for the current session. Its value is the CollaborationLink; it builds again
// (rebuild(), a new build whose start ends the requests of the one before) on each change of the session.
class CollaborationLinkController : public Observable<CollaborationLink> {
    Q_OBJECT
public:
    struct Dependencies {
        SecureSessionStore *sessions = nullptr;
        PbxAuthorityFetcher *authorities = nullptr;
        // The session's REST client, or none while nobody is signed in.
        std::function<std::optional<ApiClient>()> sessionClient;
        Observable<bool> *foreground = nullptr;
        std::shared_ptr<Clock> clock;
        bool plainAllowed = false;
        // When set, the transport of the pinned client instead of the pinned one.
        std::shared_ptr<HttpTransport> transportOverride;
        // A 401 on the pinned client signs the user out.
        std::function<void()> onUnauthorized;
    };

    static constexpr std::chrono::milliseconds retryDelay{15000};

    // Stays pending: a link for tests of the screens above it.
    CollaborationLinkController();
    explicit CollaborationLinkController(Dependencies dependencies);
    ~CollaborationLinkController() override;

    // The client of a ready link, else none.
    std::shared_ptr<ApiClient> client() const;

    void rebuild();
    // A refused transport reported by the chat sync or the file spaces: a ready link becomes unavailable.
    void reportRefused(const ApiException &error);
    // Retry triggers besides the return to the foreground.
    void networkChanged();
    void applicationStateChanged(Qt::ApplicationState state);

private:
    void retry();
    Task<> decide();
    Task<std::optional<CollaborationLink>> compute();
    CollaborationLink pinnedClient(const QString &apiUrl, const QString &token, const PbxTrust &trust) const;
    std::optional<CollaborationLink> sessionClientLink() const;
    void scheduleRetry();
    void cancelRetry();

    Dependencies m_deps;
    // The build whose decision is running, if one is.
    std::optional<RequestTicket> m_deciding;
    std::optional<Clock::TimerId> m_retry;
    bool m_live = false;
    Qt::ApplicationState m_lastState = Qt::ApplicationActive;
    QMetaObject::Connection m_foregroundWatch;
    TaskGuard m_tasks;
    // One request family per build: a rebuild ends the decisions of the build before.
    LatestRequest m_builds{m_tasks};
};

extern const Provider<CollaborationLinkController> collaborationLinkProvider;

// The client of a ready link, else none; follows the link. Everything of the chat and the shared files
// that talks to the PBX takes its client here.
extern const Provider<Observable<std::shared_ptr<ApiClient>>> collaborationClientProvider;

} // namespace vq
