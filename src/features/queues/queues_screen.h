#pragma once
// What the queues screen shows and does, for QML: the status card (on a break, after a call, or
// working), the notices of a failed or unconfirmed change, the agent's queues with their switches, who
// waits and for how long, the break reasons and today's figures. Every clock runs on the PBX's time
// (the snapshot's observation plus the time since it came), repainted every second on the injected
// clock; the screen polls the queue work while it is shown.

#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/contacts/async_value.h"
#include "features/contacts/directory.h"
#include "features/queues/queue_work.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace vq {

class AppLocalizations;
class AuthController;
class CollabSession;
class Texts;

// The Breaks figure: "2, 22 min in total" / "2, razem 22 min" (minutes rounded half away from zero).
QString queueBreaksFigure(const AppLocalizations &l10n, qint64 count, qint64 seconds);

class QueuesScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // "loading", "failed", "noQueues" or "queues".
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY changed)
    Q_PROPERTY(QString offlineBanner READ offlineBanner NOTIFY changed)
    // {form: "break"|"wrapUp"|"working", title, clock, text, active, line, counts, canBreak, canLogOut, blocked}.
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    // [{text, destructive, retry}].
    Q_PROPERTY(QVariantList notices READ notices NOTIFY changed)
    Q_PROPERTY(bool canLoginAll READ canLoginAll NOTIFY changed)
    // [{id, name, number, state, waitingLine, tone, pending, fixed, loggedIn, switchLabel, switchEnabled}].
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY changed)
    Q_PROPERTY(bool waitingAvailable READ waitingAvailable NOTIFY changed)
    // [{title, subtitle, time, long}].
    Q_PROPERTY(QVariantList waiting READ waiting NOTIFY changed)
    // [{id, label, description}].
    Q_PROPERTY(QVariantList pauseReasons READ pauseReasons NOTIFY changed)
    // {shows: "loading"|"failed"|"unavailable"|"facts", facts: [{label, value}]}.
    Q_PROPERTY(QVariantMap today READ today NOTIFY changed)
public:
    struct Inputs {
        QueueWorkController &work;
        CollabSession &session;
        Watch<ClientContacts> clients;
        AuthController &auth;
        Texts &texts;
        std::shared_ptr<Clock> clock;
    };
    static Inputs inputsOf(Scope &scope);
    static constexpr std::chrono::milliseconds repaintInterval{1000};
    // From this long on a caller is drawn as waiting long.
    static constexpr std::chrono::seconds longWait{90};

    explicit QueuesScreenModel(QObject *parent = nullptr);
    ~QueuesScreenModel() override;
    void setInputs(Inputs inputs);

    QString shows() const;
    QString emptyTitle() const;
    QString emptyBody() const;
    QString offlineBanner() const;
    QVariantMap card() const;
    QVariantList notices() const;
    bool canLoginAll() const;
    QVariantList rows() const;
    int waitingCount() const;
    bool waitingAvailable() const;
    QVariantList waiting() const;
    QVariantList pauseReasons() const;
    QVariantMap today() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void setQueue(const QString &id, bool loggedIn);
    Q_INVOKABLE void loginAll();
    Q_INVOKABLE void logoutAll();
    Q_INVOKABLE void pause(const QString &reasonId);
    Q_INVOKABLE void resume();
    Q_INVOKABLE void retry();
    // Reads today's figures (again).
    Q_INVOKABLE void loadToday();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    const AppLocalizations &l10n() const;
    QDateTime pbxNow() const;
    bool blocked() const;
    QString number() const;
    void repaint();
    Task<> fetchToday();

    std::optional<Inputs> m_in;
    std::optional<quint64> m_timer;
    AsyncValue<QueueToday> m_today;
    TaskGuard m_tasks;
    LatestRequest m_todayReads{m_tasks};
};

} // namespace vq
