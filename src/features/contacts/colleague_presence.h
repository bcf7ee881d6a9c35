#pragma once
// Colleague presence: one process-wide table of how each colleague can be reached, read from the PBX
// with a conditional GET every 17 s (an unchanged table costs an empty 304) and kept current between
// reads by the "presence" frames of the chat event stream. The team directory lays its presence by
// subscriber over the team list, the chat people its presence by number over the people.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/presence/team_presence.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>

namespace vq {

class CollabSession;

// Subscriber id to presence.
using PresenceBySubscriber = QHash<QString, TeamPresence>;
// Internal number to presence.
using PresenceByNumber = QHash<QString, TeamPresence>;

struct ColleaguePresenceState {
    // Sent as "If-None-Match" on the next read.
    std::optional<QString> etag;
    // None until the first successful read.
    std::optional<QString> version;
    PresenceBySubscriber bySubscriber;
    PresenceByNumber byNumber;
    // Subscriber id to number, as the last full read gave it.
    QHash<QString, QString> numberOf;

    // The state of one full answer; etag is the answer's header, none when it had none (the quoted
    // version stands in). Throws JsonFormatError on a malformed table.
    static ColleaguePresenceState fromJson(const QJsonObject &json, std::optional<QString> etag);
    // The state after the (subscriber id, presence) changes of a frame with that version.
    ColleaguePresenceState apply(const QString &newVersion,
                                 const QList<std::pair<QString, TeamPresence>> &changes) const;

    friend bool operator==(const ColleaguePresenceState &, const ColleaguePresenceState &) = default;
};

class ColleaguePresenceController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        // Its client is the session's REST client; every change is a new session.
        CollabSession *session = nullptr;
        Observable<bool> *foreground = nullptr;
        std::shared_ptr<Clock> clock;
    };

    static constexpr std::chrono::milliseconds pollInterval{17000};
    static inline const QString path = QStringLiteral("/v1/mobile/presence");

    explicit ColleaguePresenceController(Dependencies dependencies);
    ~ColleaguePresenceController() override;

    const ColleaguePresenceState &state() const { return m_state; }
    // A read runs (another one asked for meanwhile is dropped).
    bool loading() const { return m_loading; }
    // The two maps alone, announcing only their own changes.
    Observable<PresenceBySubscriber> &bySubscriber() { return m_bySubscriber; }
    Observable<PresenceByNumber> &byNumber() { return m_byNumber; }

    // One conditional read of the full table; nothing without a client, while a read runs or in the
    // background. PBX errors keep the state and are not reported.
    Task<> load();
    // Applies the data of one "presence" frame. A frame that cannot be read, or repeats the current
    // version, is dropped; one that shows the table is behind asks for a full read. A change whose
    // presence is there but is no text stops the frame: nothing of it is applied and JsonFormatError
    // goes back to the caller, the event stream's handler.
    void receivedFrame(const QString &data);

Q_SIGNALS:
    void stateChanged();

private:
    void rebuild();
    void schedulePoll();
    void cancelPoll();
    void requestLoad();
    void publish(ColleaguePresenceState next);

    Dependencies m_deps;
    ColleaguePresenceState m_state;
    Observable<PresenceBySubscriber> m_bySubscriber;
    Observable<PresenceByNumber> m_byNumber;
    bool m_loading = false;
    bool m_foreground = true;
    std::optional<Clock::TimerId> m_poll;
    TaskGuard m_tasks;
    LatestRequest m_builds{m_tasks};
};

// Created on first read, disposed when nobody reads it.
extern const Provider<ColleaguePresenceController> colleaguePresenceProvider;

// Where the chat event stream hands its "presence" frames: to the colleague presence while it exists,
// nowhere otherwise. Kept for the process.
class ColleaguePresenceFrames {
public:
    // Throws what receivedFrame throws.
    void deliver(const QString &data) const;
    // The controller of this moment; forgotten by itself when that controller ends.
    void attach(ColleaguePresenceController *controller) { m_controller = controller; }

private:
    QPointer<ColleaguePresenceController> m_controller;
};
extern const Provider<ColleaguePresenceFrames> colleaguePresenceFramesProvider;

} // namespace vq
