// The queues page's model: the page's header, status card, queue and waiting tables built against one
// PBX-clock time, over the queues screen's model, which polls and runs the commands.
#include "desktop/queues/desktop_queues.h"

#include "app/text/texts.h"
#include "core/clock.h"
#include "core/scope/scope.h"
#include "core/ui_thread.h"
#include "desktop/history/desktop_calls_area.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/contacts/directory.h"
#include "features/queues/queue_format.h"
#include "features/queues/queue_work.h"
#include "features/queues/queues_screen.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

namespace {

using std::chrono::milliseconds;

// Positive for a moment in the past and negative for one still ahead: 5 seconds ahead gives -5000
// ms. The wrap-up card in page relies on that sign.
milliseconds since(Timestamp moment, const QDateTime &now)
{
    return milliseconds(now.toMSecsSinceEpoch()) - std::chrono::duration_cast<milliseconds>(moment.time_since_epoch());
}

} // namespace

// The screen's model is made here but gets its inputs in componentComplete, since the scope is
// reached through the QML engine. As long as m_work is null, page answers with an empty map.
DesktopQueuesViewModel::DesktopQueuesViewModel(QObject *parent)
    : QObject(parent)
    , m_screen(new QueuesScreenModel(this))
{
    VQ_ASSERT_UI_THREAD();
    // The screen's model signals every state change and every second's repaint.
    connect(m_screen, &QueuesScreenModel::changed, this, &DesktopQueuesViewModel::changed);
}

void DesktopQueuesViewModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Without an engine there is no scope to read from. m_texts doubles as the mark that the
    // set-up is done, so a second call does not connect or load again.
    if (!engine || m_texts)
        return;
    Scope &scope = Scope::of(*engine);
    m_texts = &scope.read(textsProvider);
    m_auth = &scope.read(authControllerProvider);
    m_clock = scope.share(clockProvider);
    QueuesScreenModel::Inputs inputs = QueuesScreenModel::inputsOf(scope);
    // What this class and the connection below need is taken out of inputs first, because inputs
    // is moved into the screen's model and must not be read after that.
    m_work = &inputs.work;
    m_clients = inputs.clients;
    CollabSession &session = inputs.session;
    m_screen->setInputs(std::move(inputs));
    // Today's figures are read when the page opens, and again when the session's client changes.
    m_screen->loadToday();
    connect(&session, &CollabSession::changed, m_screen, &QueuesScreenModel::loadToday);
}

double DesktopQueuesViewModel::sideWidth(double bodyWidth) const { return desktopQueuesSideWidth(bodyWidth); }

QVariantMap DesktopQueuesViewModel::page() const
{
    // An empty map stands for nothing to show yet: either the set-up has not run or the state
    // holds no queue work.
    if (!m_work || !m_work->state().work)
        return {};
    const AppLocalizations &l10n = m_texts->l10n()->l10n();
    const QueueWorkState &state = m_work->state();
    const QueueWork &work = *state.work;
    // One PBX-clock time for every clock of this build.
    const QDateTime now = state.now(m_clock->now());
    const bool offline = state.problem == QueueWorkProblem::offline;
    // locked switches off the resume and break actions, both while offline and while the state is
    // busy. The row switches also look at their own queue's pending mark.
    const bool locked = offline || state.busy;
    // get_if gives null in each state other than signed in; the number in the break text is then
    // empty.
    const auto *signedIn = std::get_if<AuthSignedIn>(&m_auth->state());
    const QString number = signedIn ? signedIn->identity.primaryNumber : QString();

    QVariantMap header{{QStringLiteral("shown"), !work.queues.isEmpty()}};
    // A break comes before the count of queues, here and in the card below. Its text is the
    // reason, or the general word for a break without one, followed by the time since its start if
    // that is known.
    if (work.pause) {
        QString text = work.pause->reasonLabel.value_or(l10n.text(u"queuesBreak"));
        if (work.pause->since)
            text += QStringLiteral(", ") + formatQueueClock(since(*work.pause->since, now));
        header.insert({{QStringLiteral("onBreak"), true},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("canResume"), !locked}});
    } else {
        // The count is shown as "active of total" figures, while the separate flag tells only
        // whether at least one queue is active. A break needs a reason to choose, so with no pause
        // reasons it is not offered.
        const int active = work.activeQueues();
        header.insert({{QStringLiteral("onBreak"), false},
                       {QStringLiteral("active"), active >= 1},
                       {QStringLiteral("text"),
                        l10n.text(u"queuesLoggedInCount",
                                  {{QStringLiteral("active"), QString::number(active)},
                                   {QStringLiteral("total"), QString::number(work.queues.size())}})},
                       {QStringLiteral("canBreak"), !locked && !work.pauseReasons.isEmpty()}});
    }

    // The card stays hidden unless one of the two cases below fills it. A break wins over the
    // wrap-up time, so both are never shown together.
    QVariantMap card{{QStringLiteral("shown"), false}};
    if (work.pause) {
        card = {
            {QStringLiteral("shown"), true},
            {QStringLiteral("form"), QStringLiteral("break")},
            {QStringLiteral("title"), work.pause->reasonLabel.value_or(l10n.text(u"queuesBreak"))},
            {QStringLiteral("clock"), work.pause->since ? formatQueueClock(since(*work.pause->since, now)) : QString()},
            {QStringLiteral("text"), l10n.text(u"queuesOnBreakText", {{QStringLiteral("number"), number}})},
            {QStringLiteral("canResume"), !locked}};
    } else if (work.wrapUpUntil && since(*work.wrapUpUntil, now) < milliseconds(0)) {
        // The end of the wrap-up time is still ahead here, so since is negative and its negation
        // is the time left: an end 12 seconds away gives -12000 ms and a clock of 12 seconds. Once
        // the end is reached the condition fails, and the next build leaves the card hidden.
        card = {{QStringLiteral("shown"), true},
                {QStringLiteral("form"), QStringLiteral("wrapUp")},
                {QStringLiteral("title"), l10n.text(u"queuesAfterCall")},
                {QStringLiteral("clock"), formatQueueClock(-since(*work.wrapUpUntil, now))},
                {QStringLiteral("text"), l10n.text(u"queuesAfterCallText")},
                {QStringLiteral("canResume"), false}};
    }

    QVariantList rows;
    for (const QueueEntry &queue : work.queues) {
        const bool pending = state.pending.contains(queue.id);
        // The failure belongs to one queue, so only the row with that id is marked. Other kinds of
        // failure do not mark a row here.
        const bool notConfirmed = state.failure == QueueCommandFailure::notConfirmed && state.failedQueueId == queue.id;
        // A pending command blocks the switch of its own row, while offline or busy blocks the
        // switches of all rows. The label names the action the switch would take, logging out of a
        // queue that is logged in and into one that is not.
        rows.append(QVariantMap{
            {QStringLiteral("id"), queue.id},
            {QStringLiteral("name"), queue.name},
            {QStringLiteral("number"), queue.number},
            {QStringLiteral("state"), queueStateLabel(l10n, queue, notConfirmed, pending)},
            {QStringLiteral("error"), notConfirmed},
            {QStringLiteral("pending"), pending},
            {QStringLiteral("fixed"), queue.fixed},
            {QStringLiteral("loggedIn"), queue.loggedIn},
            {QStringLiteral("now"), desktopQueueNow(l10n, queue, now)},
            {QStringLiteral("switchLabel"),
             l10n.text(queue.loggedIn ? u"queuesLogOutOf" : u"queuesLogInTo", {{QStringLiteral("name"), queue.name}})},
            {QStringLiteral("switchEnabled"), !offline && !pending && !state.busy},
        });
    }

    // With no contacts source the list is empty, and the callers are still labelled and listed.
    const QList<ClientContact> clients = m_clients ? m_clients->state().valueOrEmpty() : QList<ClientContact>();
    QVariantList waiting;
    for (const WaitingCaller &caller : work.waiting) {
        // The caller carries only a queue id, so name and number are looked up among the queues of
        // the same state. If no queue has that id, the text stays empty and the caller keeps its
        // row.
        QString queueText;
        for (const QueueEntry &queue : work.queues) {
            if (queue.id == caller.queueId)
                queueText = queue.name + QLatin1Char(' ') + queue.number;
        }
        waiting.append(QVariantMap{{QStringLiteral("caller"), waitingCallerLabel(l10n, caller, clients)},
                                   {QStringLiteral("queue"), queueText},
                                   {QStringLiteral("position"), QString::number(caller.position)},
                                   {QStringLiteral("time"), formatQueueClock(since(caller.enteredAt, now))}});
    }

    // The number in the waiting title matches the rows under it, because the loop above adds one
    // row for each caller and skips none.
    return {{QStringLiteral("header"), header},
            {QStringLiteral("card"), card},
            {QStringLiteral("locked"), locked},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("waitingTitle"),
             l10n.text(u"queuesWaitingNow") + QStringLiteral(", ") + QString::number(work.waiting.size())},
            {QStringLiteral("waiting"), waiting}};
}

} // namespace vq
