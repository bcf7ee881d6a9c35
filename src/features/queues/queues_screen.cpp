/*
 * Turns the queue controller's state into the strings, maps and lists that QML draws, and passes
 * the user's actions back to the controller as detached tasks. The getters keep nothing: they work
 * from the controller's current snapshot, the contacts, the sign-in and the language at the moment
 * they are read. Only today's figures are stored here, because this model fetches them itself. A
 * single signal, changed, covers all of these sources and a one-second timer, so running clocks
 * move between two snapshots. Inputs arrive once, from the QML engine's scope or through
 * setInputs; until then the getters answer with loading or empty values, while the commands need
 * the inputs in place.
 */
#include "features/queues/queues_screen.h"

#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/queues/queue_format.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

#include <cmath>

namespace vq {

namespace {

using std::chrono::milliseconds;

// Signed on purpose: a moment still ahead of now gives a negative result, which card uses to tell
// whether the wrap-up is running. A moment at 10:00:00 seen at 10:01:30 gives 90000 ms.
milliseconds since(Timestamp moment, const QDateTime &now)
{
    return milliseconds(now.toMSecsSinceEpoch()) - std::chrono::duration_cast<milliseconds>(moment.time_since_epoch());
}

QString clockSince(Timestamp moment, const QDateTime &now) { return formatQueueClock(since(moment, now)); }

} // namespace

QString queueBreaksFigure(const AppLocalizations &l10n, qint64 count, qint64 seconds)
{
    // Dividing as double keeps the half minute that integer division would cut off: 1290 s is 21.5
    // and becomes 22, while 29 s becomes 0.
    const qint64 minutes = std::llround(double(seconds) / 60.0);
    return l10n.text(
        u"queuesBreaksFigure",
        {{QStringLiteral("count"), QString::number(count)}, {QStringLiteral("minutes"), QString::number(minutes)}});
}

QueuesScreenModel::QueuesScreenModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

QueuesScreenModel::~QueuesScreenModel()
{
    // Without inputs no timer was armed and no polling began, so there is nothing to undo.
    if (!m_in)
        return;
    // The scheduled callback captures this, so it must not stay on the clock after the model is
    // gone.
    if (m_timer)
        m_in->clock->cancel(*m_timer);
    // Gives back the one startPolling made in setInputs. The controller outlives the screen and
    // counts its polling views, so a missed stop would keep it polling with no view open.
    m_in->work.stopPolling();
}

void QueuesScreenModel::componentComplete()
{
    // No engine means the object was not created by QML, so there is no scope to read from. Inputs
    // already present were handed in through setInputs, and setting them again would start a
    // second poll and a second timer.
    auto *engine = qmlEngine(this);
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

QueuesScreenModel::Inputs QueuesScreenModel::inputsOf(Scope &scope)
{
    // The values fill the struct by position, so their order must follow the member order of
    // Inputs.
    return Inputs{scope.read(queueWorkProvider),       scope.read(collabSessionProvider),
                  scope.watch(clientContactsProvider), scope.read(authControllerProvider),
                  scope.read(textsProvider),           scope.share(clockProvider)};
}

// Meant to run once per model: each call adds connections, one poll and one timer chain, while the
// destructor ends one poll and one timer.
void QueuesScreenModel::setInputs(Inputs inputs)
{
    // Inputs holds references and so cannot be assigned; emplace builds it in place.
    m_in.emplace(std::move(inputs));
    connect(&m_in->work, &QueueWorkController::stateChanged, this, &QueuesScreenModel::changed);
    connect(m_in->clients.get(), &DirectoryList::changed, this, &QueuesScreenModel::changed);
    connect(&m_in->auth, &AuthController::stateChanged, this, &QueuesScreenModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &QueuesScreenModel::changed);
    // Comes after the connections, so a state change raised while polling starts already reaches
    // the screen.
    m_in->work.startPolling();
    repaint();
}

// A chain of single timers: each tick announces a change and then arms the next one. The clocks in
// card, rows and waiting depend on it, since they are computed from the time at which they are
// read.
void QueuesScreenModel::repaint()
{
    m_timer = m_in->clock->schedule(repaintInterval, [this] {
        // This timer has just fired, so its id is forgotten before anything else runs; repaint
        // stores the id of the next one.
        m_timer.reset();
        Q_EMIT changed();
        repaint();
    });
}

const AppLocalizations &QueuesScreenModel::l10n() const { return m_in->texts.l10n()->l10n(); }

// Times in the snapshot come from the PBX, so they are compared with its clock. If the local clock
// were 40 s off, measuring against it would shift each waiting time by 40 s.
QDateTime QueuesScreenModel::pbxNow() const { return m_in->work.state().now(m_in->clock->now()); }

bool QueuesScreenModel::blocked() const
{
    // Only a running command or being offline blocks. After a read that failed for another reason
    // the controls stay usable on the snapshot at hand.
    const QueueWorkState &state = m_in->work.state();
    return state.busy || state.problem == QueueWorkProblem::offline;
}

QString QueuesScreenModel::number() const
{
    // Signed out gives an empty number, so the texts that contain it can still be built.
    const auto *in = std::get_if<AuthSignedIn>(&m_in->auth.state());
    return in ? in->identity.primaryNumber : QString();
}

QString QueuesScreenModel::shows() const
{
    if (!m_in)
        return QStringLiteral("loading");
    const QueueWorkState &state = m_in->work.state();
    // A problem turns the screen to failed only while there is no snapshot. Once one has been
    // accepted it stays visible through later read errors, and being offline shows in
    // offlineBanner instead.
    if (!state.work)
        return state.problem ? QStringLiteral("failed") : QStringLiteral("loading");
    return state.work->queues.isEmpty() ? QStringLiteral("noQueues") : QStringLiteral("queues");
}

QString QueuesScreenModel::emptyTitle() const
{
    // The failed state implies that the inputs are set, so l10n can be called here without
    // checking m_in.
    if (shows() == QLatin1String("failed"))
        return l10n().text(u"queuesFailedTitle");
    return m_in ? l10n().text(u"queuesNoneTitle", {{QStringLiteral("number"), number()}}) : QString();
}

QString QueuesScreenModel::emptyBody() const
{
    if (shows() == QLatin1String("failed"))
        return l10n().text(u"queuesFailedBody");
    return m_in ? l10n().text(u"queuesNoneBody") : QString();
}

QString QueuesScreenModel::offlineBanner() const
{
    return m_in && m_in->work.state().problem == QueueWorkProblem::offline ? l10n().text(u"queuesOffline") : QString();
}

// Picks one of three forms, in this order: a break hides a wrap-up, and a wrap-up hides the
// working form. The keys differ by form; only working carries active, canBreak and canLogOut, and
// it has no clock.
QVariantMap QueuesScreenModel::card() const
{
    if (!m_in || !m_in->work.state().work)
        return {};
    const QueueWork &work = *m_in->work.state().work;
    const QDateTime now = pbxNow();
    const bool isBlocked = blocked();
    if (work.pause) {
        // A break without a reason label gets the general title, and one without a start time gets
        // an empty clock rather than a wrong one.
        return {{QStringLiteral("form"), QStringLiteral("break")},
                {QStringLiteral("title"), work.pause->reasonLabel.value_or(l10n().text(u"queuesBreak"))},
                {QStringLiteral("clock"), work.pause->since ? clockSince(*work.pause->since, now) : QString()},
                {QStringLiteral("text"), l10n().text(u"queuesOnBreakText", {{QStringLiteral("number"), number()}})},
                {QStringLiteral("blocked"), isBlocked}};
    }
    // A wrap-up that ends in 20 s gives -20000 ms here, and the negated value counts down from 20
    // s. When the end passes, the next repaint falls through to the working form without waiting
    // for a new snapshot.
    if (work.wrapUpUntil && since(*work.wrapUpUntil, now) < milliseconds(0)) {
        return {{QStringLiteral("form"), QStringLiteral("wrapUp")},
                {QStringLiteral("title"), l10n().text(u"queuesAfterCall")},
                {QStringLiteral("clock"), formatQueueClock(-since(*work.wrapUpUntil, now))},
                {QStringLiteral("text"), l10n().text(u"queuesAfterCallText")},
                {QStringLiteral("blocked"), isBlocked}};
    }
    const int active = work.activeQueues();
    // Starting a break takes a reason id, so canBreak also needs at least one reason in the
    // snapshot; logging out needs only an unblocked screen.
    return {{QStringLiteral("form"), QStringLiteral("working")},
            {QStringLiteral("active"), active >= 1},
            {QStringLiteral("title"), l10n().text(active >= 1 ? u"queuesCanRing" : u"queuesNotLoggedIn")},
            {QStringLiteral("text"),
             l10n().text(u"queuesLoggedInCount",
                         {{QStringLiteral("active"), QString::number(active)},
                          {QStringLiteral("total"), QString::number(work.queues.size())}})},
            {QStringLiteral("canBreak"), !isBlocked && !work.pauseReasons.isEmpty()},
            {QStringLiteral("canLogOut"), !isBlocked},
            {QStringLiteral("blocked"), isBlocked}};
}

// Gives at most two notices: one for the last command's failure, then one for the runtime status,
// as each of the two holds a single value.
QVariantList QueuesScreenModel::notices() const
{
    QVariantList out;
    if (!m_in || !m_in->work.state().work)
        return out;
    const QueueWorkState &state = m_in->work.state();
    auto notice = [](const QString &text, bool destructive, bool retry) {
        return QVariantMap{{QStringLiteral("text"), text},
                           {QStringLiteral("destructive"), destructive},
                           {QStringLiteral("retry"), retry}};
    };
    if (state.failure == QueueCommandFailure::notConfirmed) {
        // The name stays empty when the failure concerns all queues or a break, and also when the
        // failed queue is no longer in the snapshot. Both cases get the general text below.
        QString name;
        for (const QueueEntry &queue : state.work->queues) {
            if (state.failedQueueId == queue.id)
                name = queue.name;
        }
        out << notice(name.isEmpty() ? l10n().text(u"queuesNotConfirmedAll")
                                     : l10n().text(u"queuesNotConfirmedOne", {{QStringLiteral("name"), name}}),
                      true, true);
    } else if (state.failure == QueueCommandFailure::rejected) {
        out << notice(l10n().text(u"queuesRejected"), true, true);
    } else if (state.failure == QueueCommandFailure::conflict) {
        // Unlike the two failures above, a conflict offers no retry and is not marked destructive.
        out << notice(l10n().text(u"queuesConflict"), false, false);
    }
    if (state.work->runtimeStatus == QueueRuntimeStatus::unavailable)
        out << notice(l10n().text(u"queuesUnavailable"), false, false);
    if (state.work->runtimeStatus == QueueRuntimeStatus::waitingForActivation)
        out << notice(l10n().text(u"queuesActivating"), false, false);
    return out;
}

bool QueuesScreenModel::canLoginAll() const { return m_in && !blocked(); }

QVariantList QueuesScreenModel::rows() const
{
    QVariantList out;
    if (!m_in || !m_in->work.state().work)
        return out;
    const QueueWorkState &state = m_in->work.state();
    const QDateTime now = pbxNow();
    const bool offline = state.problem == QueueWorkProblem::offline;
    for (const QueueEntry &queue : state.work->queues) {
        const bool pending = state.pending.contains(queue.id);
        // Only the queue the failure names turns to error. When the failure concerns all queues or
        // the break, no row is marked and the notice alone reports it.
        const bool notConfirmed = state.failure == QueueCommandFailure::notConfirmed && state.failedQueueId == queue.id;
        const QString waitingLine = queue.waiting > 0 && queue.longestWaitingSince
            ? l10n().text(u"queuesWaitingLongest",
                          {{QStringLiteral("count"), QString::number(queue.waiting)},
                           {QStringLiteral("clock"), clockSince(*queue.longestWaitingSince, now)}})
            : l10n().text(u"queuesNobodyWaiting");
        // An unconfirmed change wins over the rest. A pending queue is muted even if it is logged
        // in, and a fixed queue counts as active whatever its loggedIn value: fixed and not
        // pending gives active, fixed and pending gives muted.
        const QString tone = notConfirmed                   ? QStringLiteral("error")
            : ((queue.loggedIn || queue.fixed) && !pending) ? QStringLiteral("active")
                                                            : QStringLiteral("muted");
        // Being offline or a running command locks all switches at once, while a pending change
        // locks just its own row. Fixed does not enter into switchEnabled; QML gets it under its
        // own key.
        out.append(QVariantMap{
            {QStringLiteral("id"), queue.id},
            {QStringLiteral("name"), queue.name},
            {QStringLiteral("number"), queue.number},
            {QStringLiteral("state"), queueStateLabel(l10n(), queue, notConfirmed, pending)},
            {QStringLiteral("waitingLine"), waitingLine},
            {QStringLiteral("tone"), tone},
            {QStringLiteral("pending"), pending},
            {QStringLiteral("fixed"), queue.fixed},
            {QStringLiteral("loggedIn"), queue.loggedIn},
            {QStringLiteral("switchLabel"),
             l10n().text(queue.loggedIn ? u"queuesLogOutOf" : u"queuesLogInTo",
                         {{QStringLiteral("name"), queue.name}})},
            {QStringLiteral("switchEnabled"), !offline && !pending && !state.busy},
        });
    }
    return out;
}

int QueuesScreenModel::waitingCount() const
{
    return m_in && m_in->work.state().work ? int(m_in->work.state().work->waiting.size()) : 0;
}

bool QueuesScreenModel::waitingAvailable() const
{
    // Assumes the list is available until a snapshot says otherwise, so a screen that is still
    // loading does not report it as unavailable.
    return !m_in || !m_in->work.state().work || m_in->work.state().work->waitingAvailable;
}

QVariantList QueuesScreenModel::waiting() const
{
    QVariantList out;
    if (!m_in || !m_in->work.state().work)
        return out;
    const QueueWork &work = *m_in->work.state().work;
    const QDateTime now = pbxNow();
    // Contacts that have not loaded count as an empty list, so callers are listed at once; the
    // contacts' own change signal brings the labels up to date later.
    const QList<ClientContact> clients = m_in->clients->state().valueOrEmpty();
    for (const WaitingCaller &caller : work.waiting) {
        QString subtitle;
        // A queue named Sales with number 600 gives "Sales 600, " before the position. A caller
        // whose queue is not among the agent's queues gets the position alone.
        for (const QueueEntry &queue : work.queues) {
            if (queue.id == caller.queueId)
                subtitle = queue.name + QLatin1Char(' ') + queue.number + QStringLiteral(", ");
        }
        subtitle += l10n().text(u"queuesPosition", {{QStringLiteral("position"), QString::number(caller.position)}});
        // Computed once so that the shown time and the long mark agree. The limit itself counts as
        // long: 89999 ms is not, 90000 ms is.
        const milliseconds waited = since(caller.enteredAt, now);
        out.append(QVariantMap{{QStringLiteral("title"), waitingCallerLabel(l10n(), caller, clients)},
                               {QStringLiteral("subtitle"), subtitle},
                               {QStringLiteral("time"), formatQueueClock(waited)},
                               {QStringLiteral("long"), waited >= longWait}});
    }
    return out;
}

QVariantList QueuesScreenModel::pauseReasons() const
{
    QVariantList out;
    if (!m_in || !m_in->work.state().work)
        return out;
    for (const PauseReason &reason : m_in->work.state().work->pauseReasons)
        out.append(QVariantMap{{QStringLiteral("id"), reason.id},
                               {QStringLiteral("label"), reason.label},
                               {QStringLiteral("description"), reason.description.value_or(QString())}});
    return out;
}

QVariantMap QueuesScreenModel::today() const
{
    if (!m_in)
        return {};
    // A value is checked before an error, so figures already read stay on screen during a new read
    // or after a failed one. These figures do not depend on the queue snapshot.
    if (!m_today.hasValue())
        return {{QStringLiteral("shows"), m_today.hasError() ? QStringLiteral("failed") : QStringLiteral("loading")}};
    const QueueToday &today = *m_today.value;
    if (!today.sourceAvailable)
        return {{QStringLiteral("shows"), QStringLiteral("unavailable")}};
    auto fact = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    const auto clock = [](qint64 seconds) { return formatQueueClock(std::chrono::seconds(seconds)); };
    return {{QStringLiteral("shows"), QStringLiteral("facts")},
            {QStringLiteral("facts"),
             QVariantList{fact(l10n().text(u"queuesTodayAnswered"), QString::number(today.answeredCalls)),
                          fact(l10n().text(u"queuesTodayMissed"), QString::number(today.missedCalls)),
                          fact(l10n().text(u"queuesTodayTalk"), clock(today.totalTalkSeconds)),
                          fact(l10n().text(u"queuesTodayAverage"), clock(today.averageTalkSeconds)),
                          fact(l10n().text(u"queuesTodayWait"), clock(today.averageWaitSeconds)),
                          fact(l10n().text(u"queuesTodayBreaks"),
                               queueBreaksFigure(l10n(), today.pauseCount, today.pauseSeconds))}}};
}

void QueuesScreenModel::load() { runDetached(m_in->work.load(), "Reading the queue work"); }

void QueuesScreenModel::setQueue(const QString &id, bool loggedIn)
{
    if (!m_in->work.state().work)
        return;
    // The controller takes the whole entry, not an id, so the id from QML is looked up in the
    // current snapshot. An id that has since left it sends nothing.
    for (const QueueEntry &queue : m_in->work.state().work->queues) {
        if (queue.id == id)
            runDetached(m_in->work.setQueue(queue, loggedIn), "Changing a queue login");
    }
}

void QueuesScreenModel::loginAll() { runDetached(m_in->work.loginAll(), "Logging in to all queues"); }

void QueuesScreenModel::logoutAll() { runDetached(m_in->work.logoutAll(), "Logging out of all queues"); }

void QueuesScreenModel::pause(const QString &reasonId) { runDetached(m_in->work.pause(reasonId), "Starting a break"); }

void QueuesScreenModel::resume() { runDetached(m_in->work.resume(), "Ending a break"); }

void QueuesScreenModel::retry() { runDetached(m_in->work.retry(), "Retrying a queue change"); }

void QueuesScreenModel::loadToday() { runDetached(fetchToday(), "Reading today's queue figures"); }

Task<> QueuesScreenModel::fetchToday()
{
    // Each read takes its own ticket and awaits through it, which ties an answer to the read that
    // asked for it when loadToday is called again before the first one ends.
    const RequestTicket request = m_todayReads.next();
    if (!m_in->session.client())
        co_return;
    const QueuesApi api(*m_in->session.client());
    // Marks a read as running but keeps the older figures, which the failure branch below relies
    // on; announced before the await so that the screen can show it.
    m_today = m_today.reading();
    Q_EMIT changed();
    // Past the try block exactly one of these two is set, which is why the last branch can read
    // failure without a check.
    std::optional<QueueToday> today;
    std::optional<ApiException> failure;
    try {
        Task<QueueToday> read = api.today();
        today = co_await request(std::move(read));
    } catch (const ApiException &e) {
        failure = e;
    }
    // A refetch that failed keeps the older figures on screen.
    if (today)
        m_today = AsyncValue<QueueToday>::data(*today);
    else if (m_today.hasValue())
        m_today.loading = false;
    else
        m_today = m_today.failed(*failure);
    Q_EMIT changed();
}

} // namespace vq
