#pragma once
// Who the user can chat with, and whether they are available: the chat people directory of the PBX,
// read at creation and every 60 s while in the foreground, with each person's presence replaced by the
// colleague presence of their internal number whenever that is known. The conversation list, the
// conversation header and other areas (through the chat actions) read it.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_records.h"
#include "features/contacts/colleague_presence.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace vq {

class ChatApi;
class CollabSession;

// The people in the directory's order, each person's presence taken from the colleague presence of
// their number label (else their subscriber number) when it has one; the directory itself when the
// colleague presence is empty.
QList<Person> withColleaguePresence(const QList<Person> &directory, const PresenceByNumber &presence);

class ChatPresenceController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        CollabSession *session = nullptr;
        Observable<std::shared_ptr<ChatApi>> *api = nullptr;
        Observable<bool> *foreground = nullptr;
        std::shared_ptr<Clock> clock;
        // The colleague presence by internal number; none until the colleague presence exists.
        Observable<PresenceByNumber> *colleagues = nullptr;
    };

    static constexpr std::chrono::milliseconds pollInterval{60000};

    explicit ChatPresenceController(Dependencies dependencies);
    ~ChatPresenceController() override;

    // In the directory's order; empty until the first answer and while nobody is signed in.
    const QList<Person> &people() const { return m_people; }
    std::optional<Person> byId(const QString &actorId) const;

    // Reads the directory once (nothing without a client or in the background).
    Task<> load();

Q_SIGNALS:
    void stateChanged();

private:
    void rebuild();
    void schedulePoll();
    void cancelPoll();
    void publish(QList<Person> people);
    PresenceByNumber colleagues() const;

    Dependencies m_deps;
    QList<Person> m_directory;
    QList<Person> m_people;
    std::optional<Clock::TimerId> m_poll;
    TaskGuard m_tasks;
    LatestRequest m_builds{m_tasks};
};

// Disposed when nothing watches it.
extern const Provider<ChatPresenceController> chatPresenceProvider;

} // namespace vq
