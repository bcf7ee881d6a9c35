#pragma once
// The collaboration status as far as it is known, and the notice version the user has accepted.
//
// While a session exists the controller reads the status from the PBX with the session's client: at
// once when in the foreground (after restoring the cached copy, once per process), every 60 s, on each
// network change and on each return to the foreground; never while in the background. The last
// status read is cached in the local store, so a restart shows it before the PBX answers. A new
// session (or sign-out) rebuilds it: the controller runs rebuild() on the session's change, which
// begins a new build and ends the requests of the previous one, so their answers are dropped.

#include "core/api_client.h"
#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/collab_store.h"
#include "features/chat/data/collaboration_records.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vq {

struct CollaborationState : CopyWith<CollaborationState> {
    // None until the PBX has answered or a cached copy was restored: "not known yet", or no
    // collaboration at all (the PBX answered 404).
    std::optional<CollaborationStatus> status;
    qint64 acceptedNoticeVersion = 0;

    bool chatEnabled() const { return status && status->chatEnabled; }
    bool filesEnabled() const { return status && status->filesEnabled; }
    // The signed-in user's own actor in the chat, once the status names one.
    std::optional<QString> ownActorId() const
    {
        if (status && status->actor)
            return status->actor->id;
        return std::nullopt;
    }
    // A status exists and carries a notice newer than the accepted one.
    bool noticeUnseen() const { return status && status->notice.version > acceptedNoticeVersion; }

    friend bool operator==(const CollaborationState &a, const CollaborationState &b)
    {
        return a.status == b.status && a.acceptedNoticeVersion == b.acceptedNoticeVersion;
    }
};

inline const QString collaborationStatusKey = QStringLiteral("collaboration.status");
inline const QString collaborationNoticeVersionKey = QStringLiteral("collaboration.noticeVersion");

class CollaborationController : public QObject {
    Q_OBJECT
public:
    // What the controller works with; without a session client it stays at "none".
    struct Dependencies {
        // The session's REST client, or none while nobody is signed in.
        std::function<std::optional<ApiClient>()> sessionClient;
        std::shared_ptr<CollabStore> store;
        Observable<bool> *foreground = nullptr;
        std::shared_ptr<Clock> clock;
    };

    static constexpr std::chrono::milliseconds pollInterval{60000};

    // Never polls: a controller that only holds what it is told (tests of the screens above it).
    CollaborationController();
    explicit CollaborationController(Dependencies dependencies, QObject *parent = nullptr);
    ~CollaborationController() override;

    const CollaborationState &state() const { return m_state; }

    // Builds again for the current session: called when the user signs in, signs out or gets a new session.
    void rebuild();
    // Asks the PBX once when in the foreground; called on each change of the network.
    void networkChanged();
    // Reads the status once (nothing without a session client).
    Task<> refresh();
    // Records the current notice's version as accepted; nothing before a status is known.
    Task<> acceptNotice();

Q_SIGNALS:
    void stateChanged();

protected:
    // Replaces the state; emits stateChanged() only when it differs.
    void publish(CollaborationState next);

private:
    bool inForeground() const;
    void schedulePoll();
    void cancelPoll();
    Task<> wakeUp();
    Task<> restore();
    void cache(QString key, QString value);

    Dependencies m_deps;
    CollaborationState m_state;
    bool m_restored = false;
    std::optional<Clock::TimerId> m_poll;
    QMetaObject::Connection m_foregroundWatch;
    TaskGuard m_tasks;
    // One request per build: a rebuild ends every request of the build before.
    LatestRequest m_builds{m_tasks};
};

extern const Provider<CollaborationController> collaborationProvider;

} // namespace vq
