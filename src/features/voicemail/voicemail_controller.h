#pragma once
// The one holder of the signed-in number's voicemail list: loads it, keeps the mailbox filter, marks
// messages heard or not heard optimistically (restored on refusal), and deletes with a 6-second grace
// period in which the deletion can be undone. A change of the session's client (sign-in, sign-out, a
// new link) starts it over: pending deletions are dropped unsent and answers of the old session are
// ignored.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/voicemail/voicemail_records.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

namespace vq {

class CollabSession;

enum class VoicemailProblem { offline, noAccess, failed };

struct VoicemailState : CopyWith<VoicemailState> {
    // The last list received; a failed load never removes it.
    std::optional<VoicemailList> list;
    bool loading = false;
    std::optional<VoicemailProblem> problem;
    // The selected mailbox; none: all.
    std::optional<QString> mailboxId;
    // Messages whose deletion is pending, or was answered as already gone.
    QSet<QString> hidden;
    // The PBX refused the last heard, not-heard or delete change.
    bool actionFailed = false;

    // The messages shown: the list's order, without hidden ones and other mailboxes' when one is selected.
    QList<VoicemailMessage> visible() const;
    // Messages not heard and not hidden, in one mailbox or (none) in all; the selection plays no part.
    int unreadIn(const std::optional<QString> &mailboxId) const;
    int unread() const { return unreadIn(std::nullopt); }
    bool operator==(const VoicemailState &) const = default;
};

class VoicemailController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds undoDelay{6000};

    VoicemailController(CollabSession &session, std::shared_ptr<Clock> clock);
    ~VoicemailController() override;

    const VoicemailState &state() const { return m_state; }

    Task<> load();
    void selectMailbox(const std::optional<QString> &id);
    Task<> setHeard(VoicemailMessage message, bool heard);
    // Hides the message now and deletes it on the PBX in 6 seconds unless undone.
    void remove(const VoicemailMessage &message);
    void undoDelete(const QString &id);
    // The recording; none without a session. Errors of the request reach the caller.
    Task<std::optional<QByteArray>> audio(VoicemailMessage message);

Q_SIGNALS:
    void stateChanged();

private:
    void restart();
    void publish(VoicemailState next);
    void replaceMessage(const VoicemailMessage &message);
    Task<> commitDelete(QString id);
    std::optional<VoicemailApi> api() const;

    CollabSession &m_session;
    const std::shared_ptr<Clock> m_clock;
    VoicemailState m_state;
    QHash<QString, Clock::TimerId> m_deletions;
    TaskGuard m_tasks;
    // Ends the requests of a session that is gone.
    LatestRequest m_sessionWork{m_tasks};
};

// Which message the voicemail screen is to open next.
class VoicemailFocus : public QObject {
    Q_OBJECT
public:
    const std::optional<QString> &id() const { return m_id; }
    void request(const QString &id)
    {
        m_id = id;
        Q_EMIT changed();
    }
    std::optional<QString> take() { return std::exchange(m_id, std::nullopt); }
Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_id;
};

extern const Provider<VoicemailController> voicemailProvider;
// The unheard count; told only when the number changes.
extern const Provider<Observable<int>> voicemailUnreadProvider;
extern const Provider<VoicemailFocus> voicemailFocusProvider;

} // namespace vq
