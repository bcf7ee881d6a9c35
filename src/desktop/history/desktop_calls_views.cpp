// The calls area's and the history table's models; see the header for what and why.
#include "desktop/history/desktop_calls_views.h"

#include "app/text/phone_number_format.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "desktop/history/desktop_calls_area.h"
#include "desktop/history/desktop_history.h"
#include "features/history/history_format.h"
#include "features/history/history_screen.h"
#include "features/phone/phone_controller.h"
#include "features/queues/queue_work.h"
#include "features/voicemail/voicemail_controller.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

namespace {

// Picks the text that stands for the other side of a call: the matched contact or team member
// first, then the formatted number, then the localized unknown-number text. The recent list has no
// separate number field, so the number has to serve as the name here, unlike in the history
// table's rows.
QString nameOf(const AppLocalizations &l10n, const HistoryCall &call, const std::optional<CallParty> &party)
{
    if (party)
        return party->name;
    if (!call.counterparty.isEmpty())
        return formatPhoneNumber(call.counterparty);
    return l10n.text(u"callUnknownNumber");
}

} // namespace

// The calls area.

DesktopCallsAreaModel::DesktopCallsAreaModel(QObject *parent)
    : QObject(parent)
{
    // The model has to be made on the UI thread. It starts without inputs, and until setInputs()
    // runs the getters answer with zero, false or empty values.
    VQ_ASSERT_UI_THREAD();
}

DesktopCallsAreaModel::~DesktopCallsAreaModel() = default;

// The history is passed as a function rather than a held watch, so building the inputs does not
// yet hold the history controller. The function keeps a reference to the scope and is called again
// on later view switches, so the scope must outlive this model. The same holds for the services
// passed by reference.
DesktopCallsAreaModel::Inputs DesktopCallsAreaModel::inputsOf(Scope &scope)
{
    return Inputs{
        [&scope] { return scope.watch(callHistoryProvider); },
        scope.watch(teamProvider),
        scope.watch(clientContactsProvider),
        scope.read(voicemailUnreadProvider),
        scope.read(hasQueuesProvider),
        scope.read(queueWorkProvider),
        scope.read(textsProvider),
        scope.share(clockProvider),
    };
}

// QML calls this after the initial properties are set, so a view given in markup is already in
// m_view when the inputs arrive. Inputs handed in earlier through setInputs() are kept, and
// without an engine the model stays without inputs.
void DesktopCallsAreaModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

// Call it once per model, as the connections made here are not dropped by a second call. The end
// of the method announces the values anew because bindings may already have read the defaults.
void DesktopCallsAreaModel::setInputs(Inputs inputs)
{
    // Inputs holds references and so cannot be assigned; emplace constructs it in place.
    m_in.emplace(std::move(inputs));
    connect(&m_in->voicemailUnread, &ObservableBase::changed, this, &DesktopCallsAreaModel::countsChanged);
    connect(&m_in->hasQueues, &ObservableBase::changed, this, &DesktopCallsAreaModel::countsChanged);
    // The queue controller signals for its whole state, so the count is compared with the last one
    // announced: going from 2 to 2 stays silent, going from 2 to 3 emits.
    connect(&m_in->queues, &QueueWorkController::stateChanged, this, [this] {
        // Only the number of waiting callers matters here.
        const int waiting = waitingCallers();
        if (waiting != m_lastWaiting) {
            m_lastWaiting = waiting;
            Q_EMIT countsChanged();
        }
    });
    // Seeds the comparison above. With 3 callers already waiting, a seed of 0 would make the next
    // unrelated queue change look like a new count.
    m_lastWaiting = waitingCallers();
    connect(m_in->team.get(), &DirectoryList::changed, this, &DesktopCallsAreaModel::recentChanged);
    connect(m_in->clients.get(), &DirectoryList::changed, this, &DesktopCallsAreaModel::recentChanged);
    connect(&m_in->texts, &Texts::languageChanged, this, [this] {
        Q_EMIT countsChanged();
        Q_EMIT recentChanged();
    });
    // Needs m_in to be set. A setView() before this point could only store the view, so this is
    // where a model that starts in the history view first takes hold of the history.
    observeHistory();
    // QML read the counts while the model was being made, before it had its inputs: a model made
    // again (the area opened anew) must say what they are now, as nothing else changes them.
    Q_EMIT countsChanged();
    Q_EMIT missedCountChanged();
    Q_EMIT recentChanged();
}

// The view is stored before observeHistory() runs, because that method decides from m_view. The
// recent rows are announced too, since they are empty outside the history view.
void DesktopCallsAreaModel::setView(const QString &view)
{
    if (view == m_view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
    observeHistory();
    Q_EMIT recentChanged();
}

// Brings the held history in line with the current view. Calling it again without a change of view
// does nothing, so both setView() and setInputs() may call it freely.
void DesktopCallsAreaModel::observeHistory()
{
    if (!m_in)
        return;
    const bool wanted = m_view == QLatin1String("history");
    // Compares what is wanted with what is held, so moving from the dialer to voicemail, for
    // instance, touches nothing.
    if (wanted == bool(m_history))
        return;
    // The links are cut while the controller is still held. If another holder keeps it alive after
    // this model lets go, it would otherwise go on signalling here, and returning to the history
    // would connect a second time.
    for (const QMetaObject::Connection &link : m_historyLinks)
        disconnect(link);
    m_historyLinks.clear();
    // Read before m_history changes, to compare afterwards. Leaving the history with 3 missed
    // calls goes from 3 to 0 and is announced; with none missed it stays 0 and no signal is sent.
    const int before = missedCount();
    if (wanted) {
        m_history = m_in->history();
        m_historyLinks << connect(m_history.get(), &CallHistoryController::missedChanged, this,
                                  &DesktopCallsAreaModel::missedCountChanged);
        m_historyLinks << connect(m_history.get(), &CallHistoryController::callsChanged, this,
                                  &DesktopCallsAreaModel::recentChanged);
    } else {
        // Let go: in the other views the history controller goes and stops polling.
        m_history = {};
    }
    if (missedCount() != before)
        Q_EMIT missedCountChanged();
}

// Stores the flag and announces it with the selection's signal, which is the one its property
// names. The recent rows do not depend on it.
void DesktopCallsAreaModel::setMissedOnly(bool on)
{
    if (on == m_missedOnly)
        return;
    m_missedOnly = on;
    Q_EMIT selectionChanged();
}

// The earlier calls are worked out on each read from the list handed over with the selection, not
// from the loaded history, so they stay the same when the history reloads.
QVariantMap DesktopCallsAreaModel::detailExtra() const
{
    if (!m_selected)
        return {};
    return QVariantMap{{QStringLiteral("call"), m_selected->toJson().toVariantMap()},
                       {QStringLiteral("earlier"), historyCallsJson(sameNumberCalls(*m_selected, m_handed))}};
}

// Reads 0 whenever the history is not held, which includes the views other than the history.
int DesktopCallsAreaModel::missedCount() const { return m_history ? m_history->state().missed() : 0; }

int DesktopCallsAreaModel::voicemailUnread() const { return m_in ? m_in->voicemailUnread.value() : 0; }

bool DesktopCallsAreaModel::hasQueues() const { return m_in && m_in->hasQueues.value(); }

// Counts 0 both before the inputs arrive and while the queue state has no work loaded.
int DesktopCallsAreaModel::waitingCallers() const
{
    if (!m_in || !m_in->queues.state().work)
        return 0;
    return int(m_in->queues.state().work->waiting.size());
}

// An item other than "voicemail" or "queues" gets the missed-calls text, so a new kind of count
// needs its own branch before the last return.
QString DesktopCallsAreaModel::countText(const QString &item, int count) const
{
    if (!m_in)
        return {};
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    if (item == QLatin1String("voicemail"))
        return l10n.voicemailUnreadCount(count);
    if (item == QLatin1String("queues"))
        return l10n.text(u"desktopQueueWaitingCount", {{QStringLiteral("count"), QString::number(count)}});
    return l10n.historyMissedCount(count);
}

// Gives rows only in the history view with a call open and a loaded, non-empty history. Changes to
// those conditions must be followed by recentChanged, or QML keeps the old rows.
QVariantList DesktopCallsAreaModel::recentRows() const
{
    QVariantList out;
    if (!m_in || !m_history || !m_selected || m_view != QLatin1String("history"))
        return out;
    const auto &calls = m_history->state().calls;
    if (!calls || calls->isEmpty())
        return out;
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    const QList<ClientContact> clients = m_in->clients->state().valueOrEmpty();
    const QList<TeamMember> team = m_in->team->state().valueOrEmpty();
    // A row with a header adds two entries, the header and then the call. The "index" field is the
    // position in the loaded calls, not in this output: the call at 0 sits second under its header
    // yet carries index 0, which is what openRecent() expects.
    for (const RecentCallRow &row : recentCallRows(l10n, *calls, m_in->clock->now())) {
        if (!row.header.isEmpty())
            out.append(QVariantMap{{QStringLiteral("header"), row.header}});
        const HistoryCall &call = (*calls)[row.index];
        const QString name = nameOf(l10n, call, resolveCallParty(call, clients, team));
        out.append(QVariantMap{
            {QStringLiteral("index"), row.index},
            {QStringLiteral("id"), call.id},
            {QStringLiteral("name"), name},
            {QStringLiteral("line"), recentCallLine(l10n, call)},
            {QStringLiteral("time"), callTimeOfDay(l10n, call)},
            {QStringLiteral("missed"), call.missed()},
            {QStringLiteral("incoming"), call.flow == CallFlow::incoming},
            {QStringLiteral("selected"), call.id == m_selected->id},
            {QStringLiteral("label"), name + QStringLiteral(", ") + callKind(l10n, call)},
        });
    }
    return out;
}

// If the call cannot be read from the map, the present selection stays as it is. Otherwise the
// call and its list are both replaced before the signals, because detailExtra() reads the two
// together.
void DesktopCallsAreaModel::show(const QVariantMap &open)
{
    const auto call = historyCallOf(open.value(QStringLiteral("call")));
    if (!call)
        return;
    m_selected = *call;
    m_handed = historyCallsOf(open.value(QStringLiteral("list")));
    Q_EMIT selectionChanged();
    Q_EMIT recentChanged();
}

void DesktopCallsAreaModel::openRecent(int index)
{
    if (!m_history || !m_history->state().calls)
        return;
    // The history may have reloaded since QML read the rows, so the index is checked against the
    // list as it is now: with 5 calls, 0 to 4 are accepted.
    const QList<HistoryCall> &calls = *m_history->state().calls;
    if (index < 0 || index >= calls.size())
        return;
    // The selection is a copy, so it survives a reload that drops the call from the history. Only
    // the calls after it are handed over, whereas show() takes the whole list it is given.
    m_selected = calls[index];
    m_handed = callsAfter(calls, index);
    Q_EMIT selectionChanged();
    Q_EMIT recentChanged();
}

// Drops the handed list along with the selection, which also empties the recent rows. With nothing
// selected it returns without a signal.
void DesktopCallsAreaModel::back()
{
    if (!m_selected)
        return;
    m_selected.reset();
    m_handed.clear();
    Q_EMIT selectionChanged();
    Q_EMIT recentChanged();
}

// The history table.

DesktopHistoryViewModel::DesktopHistoryViewModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

// Here the history is watched directly, so the table holds the history controller for as long as
// it has its inputs. The phone and the texts are references and must outlive the model.
DesktopHistoryViewModel::Inputs DesktopHistoryViewModel::inputsOf(Scope &scope)
{
    return Inputs{
        scope.watch(callHistoryProvider),    scope.watch(teamProvider), scope.watch(clientContactsProvider),
        scope.read(phoneControllerProvider), scope.read(textsProvider), scope.share(clockProvider),
    };
}

void DesktopHistoryViewModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

// Almost everything QML reads here shares the one changed signal, so a change in the history, the
// directories or the language refreshes the whole table. Call it once, as earlier connections are
// not removed.
void DesktopHistoryViewModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(m_in->history.get(), &CallHistoryController::stateChanged, this, &DesktopHistoryViewModel::changed);
    connect(m_in->team.get(), &DirectoryList::changed, this, &DesktopHistoryViewModel::changed);
    connect(m_in->clients.get(), &DirectoryList::changed, this, &DesktopHistoryViewModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &DesktopHistoryViewModel::changed);
    // Taken before the connection below, so that the first phone change is compared with the real
    // state and not with the default false.
    m_canCall = m_in->phone.canDial();
    // Rows follow only the one flag of the phone, not its every change.
    connect(&m_in->phone, &PhoneController::stateChanged, this, [this] {
        if (m_in->phone.canDial() == m_canCall)
            return;
        m_canCall = m_in->phone.canDial();
        Q_EMIT canCallChanged();
        Q_EMIT changed();
    });
    Q_EMIT changed();
    Q_EMIT canCallChanged();
}

void DesktopHistoryViewModel::setMissedOnly(bool on)
{
    if (on == m_missedOnly)
        return;
    m_missedOnly = on;
    Q_EMIT changed();
}

void DesktopHistoryViewModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT changed();
}

// The selected flag is part of each row, so the rows have to be announced as changed as well.
void DesktopHistoryViewModel::setSelectedId(const QString &id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    Q_EMIT changed();
}

// Reads m_in without a check, so callers must make sure the inputs are there first, as rows() and
// callBack() do.
std::optional<CallParty> DesktopHistoryViewModel::partyOf(const HistoryCall &call) const
{
    return resolveCallParty(call, m_in->clients->state().valueOrEmpty(), m_in->team->state().valueOrEmpty());
}

// Filters afresh on each call and keeps no copy. An empty result can mean no inputs, no loaded
// calls or no match; shows() tells these apart.
QList<HistoryCall> DesktopHistoryViewModel::shown() const
{
    if (!m_in || !m_in->history->state().calls)
        return {};
    return filterDesktopHistory(*m_in->history->state().calls, m_missedOnly, m_search,
                                m_in->clients->state().valueOrEmpty(), m_in->team->state().valueOrEmpty());
}

QString DesktopHistoryViewModel::shows() const
{
    if (!m_in)
        return QStringLiteral("spinner");
    const CallHistoryState &state = m_in->history->state();
    // A failed load leaves just the notice when there is nothing to list, even if calls are loaded
    // but the filter hides them; "empty" would wrongly suggest a complete answer. If some calls
    // still match, the code goes on to "rows" and they stay visible under the notice.
    if (state.failed && (!state.calls || shown().isEmpty()))
        return {};
    if (!state.calls)
        return QStringLiteral("spinner");
    return shown().isEmpty() ? QStringLiteral("empty") : QStringLiteral("rows");
}

// Independent of shows(), so after a failed reload the notice can appear together with the rows
// loaded earlier.
QString DesktopHistoryViewModel::failure() const
{
    if (!m_in || !m_in->history->state().failed)
        return {};
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    return l10n.text(m_in->history->state().offline ? u"historyFailedOffline" : u"historyFailed");
}

bool DesktopHistoryViewModel::unavailable() const { return m_in && !m_in->history->state().available; }

QString DesktopHistoryViewModel::emptyTitle() const
{
    if (!m_in)
        return {};
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    // Missed-only is tested before the search, so with both set the text speaks of missed calls. A
    // search of blanks alone counts as no search. emptyBody() keeps the same order so that title
    // and body match.
    if (m_missedOnly)
        return l10n.text(u"historyNoMissedTitle");
    if (!m_search.trimmed().isEmpty())
        return l10n.text(u"desktopHistoryNothingFound");
    return l10n.text(u"historyEmptyTitle");
}

QString DesktopHistoryViewModel::emptyBody() const
{
    if (!m_in)
        return {};
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    if (m_missedOnly)
        return l10n.text(u"historyNoMissedBody");
    if (!m_search.trimmed().isEmpty())
        return {};
    return l10n.text(u"desktopHistoryNoCallsBody");
}

QVariantList DesktopHistoryViewModel::rows() const
{
    QVariantList out;
    if (!m_in)
        return out;
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    // Taken once, so that the day headings within one list are all reckoned from the same moment,
    // even around midnight.
    const QDateTime now = m_in->clock->now();
    QString lastDay;
    for (const HistoryCall &call : shown()) {
        const QString day = desktopCallDay(l10n, toDateTime(call.startedAt), now);
        // A header is added when the day text differs from that of the call before, so calls of
        // one day must be adjacent. Two calls today and one yesterday give five entries: header,
        // call, call, header, call.
        if (day != lastDay)
            out.append(QVariantMap{{QStringLiteral("header"), day}});
        lastDay = day;
        const auto party = partyOf(call);
        // A caller without a match is shown as unknown even when the number is known, because the
        // number has its own field in the row.
        const QString who = party ? party->name : l10n.text(u"callUnknownNumber");
        const QString number = call.counterparty.isEmpty() ? QString() : formatPhoneNumber(call.counterparty);
        const QString kind = callKind(l10n, call);
        const QString time = callTimeOfDay(l10n, call);
        const QString length = callLength(call);
        // Builds one spoken text for the row. A hidden number is left out, giving four parts
        // instead of five and no gap between the commas.
        QStringList label{who};
        if (!number.isEmpty())
            label << number;
        label << kind << time << length;
        out.append(QVariantMap{
            {QStringLiteral("id"), call.id},
            {QStringLiteral("who"), who},
            {QStringLiteral("number"), number},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("time"), time},
            {QStringLiteral("length"), length},
            {QStringLiteral("missed"), call.missed()},
            {QStringLiteral("incoming"), call.flow == CallFlow::incoming},
            {QStringLiteral("selected"), call.id == m_selectedId},
            {QStringLiteral("callable"), !call.counterparty.isEmpty()},
            {QStringLiteral("callTip"),
             party ? l10n.text(u"historyCallName", {{QStringLiteral("name"), party->name}})
                   : l10n.text(u"historyCallBack")},
            {QStringLiteral("label"), label.join(QStringLiteral(", "))},
        });
    }
    return out;
}

bool DesktopHistoryViewModel::showMore() const { return m_in && m_in->history->state().hasMore(); }

bool DesktopHistoryViewModel::canCall() const { return m_canCall; }

void DesktopHistoryViewModel::tryAgain()
{
    if (m_in)
        m_in->history->reload();
}

// Passes the number of pages wanted in total, not the one to add: with 2 pages in the state it
// asks for 3. The new rows arrive through the history's stateChanged.
void DesktopHistoryViewModel::loadMore()
{
    if (m_in)
        m_in->history->reload(m_in->history->state().pages + 1);
}

// Looks the call up among those shown now, so an id that the filter hides is not dialled, nor is a
// call without a number. Dialling is refused while the phone cannot dial.
void DesktopHistoryViewModel::callBack(const QString &id)
{
    if (!m_in || !m_canCall)
        return;
    for (const HistoryCall &call : shown()) {
        if (call.id != id || call.counterparty.isEmpty())
            continue;
        const auto party = partyOf(call);
        std::optional<QString> name;
        if (party)
            name = party->name;
        // The call runs on its own and is not awaited here. The name is left unset when no party
        // matches, rather than filled with the unknown-number text.
        runDetached(m_in->phone.call(call.counterparty, name), "Calling back from the history");
        return;
    }
}

QVariantMap DesktopHistoryViewModel::openArgs(const QString &id) const
{
    // Taken once, so the call and the list handed over come from the same filtering. The list
    // includes the opened call itself, and an id not found gives an empty map.
    const QList<HistoryCall> list = shown();
    for (const HistoryCall &call : list) {
        if (call.id == id)
            return QVariantMap{{QStringLiteral("call"), call.toJson().toVariantMap()},
                               {QStringLiteral("list"), historyCallsJson(list)}};
    }
    return {};
}

double DesktopHistoryViewModel::tableWidth(double available) const { return desktopHistoryTableWidth(available); }

// The call detail page.

DesktopCallDetailModel::DesktopCallDetailModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

DesktopCallDetailModel::Inputs DesktopCallDetailModel::inputsOf(Scope &scope)
{
    return Inputs{scope.watch(teamProvider), scope.watch(clientContactsProvider), scope.read(phoneControllerProvider),
                  scope.read(textsProvider)};
}

void DesktopCallDetailModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

// The phone's changes are passed on unfiltered, since canCall() asks the phone directly on each
// read and keeps no flag to compare with.
void DesktopCallDetailModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(m_in->team.get(), &DirectoryList::changed, this, &DesktopCallDetailModel::changed);
    connect(m_in->clients.get(), &DirectoryList::changed, this, &DesktopCallDetailModel::changed);
    connect(&m_in->phone, &PhoneController::stateChanged, this, &DesktopCallDetailModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &DesktopCallDetailModel::changed);
    Q_EMIT changed();
}

// May run before the inputs arrive: the parsed call is kept, and detail() stays empty until both
// are there. A map without a readable call clears the page's call.
void DesktopCallDetailModel::setExtra(const QVariantMap &extra)
{
    m_extra = extra;
    m_call = historyCallOf(extra.value(QStringLiteral("call")));
    m_same = historyCallsOf(extra.value(QStringLiteral("earlier")));
    Q_EMIT changed();
}

// Has no value when the inputs or the call are missing as well as when nobody matches, so callers
// that need to tell these apart check m_in and m_call first.
std::optional<CallParty> DesktopCallDetailModel::party() const
{
    if (!m_in || !m_call)
        return std::nullopt;
    return resolveCallParty(*m_call, m_in->clients->state().valueOrEmpty(), m_in->team->state().valueOrEmpty());
}

QVariantMap DesktopCallDetailModel::detail() const
{
    if (!m_in || !m_call)
        return {};
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    const HistoryCall &call = *m_call;
    const auto who = party();
    const QString name = who ? who->name : l10n.text(u"callUnknownNumber");
    const bool hasNumber = !call.counterparty.isEmpty();
    QString numberLine = hasNumber ? formatPhoneNumber(call.counterparty) : QString();
    // Clients get the localized word after the number, in lower case because it follows a comma. A
    // matched team member gets the number alone.
    if (hasNumber && who && who->isClient)
        numberLine += QStringLiteral(", ") + l10n.text(u"desktopCallDetailClient").toLower();
    // Converted once to local time, so the date, the time and the first step's time with seconds
    // agree with one another.
    const QDateTime local = toDateTime(call.startedAt).toLocalTime();
    const QString talk = call.answered ? desktopTalkTime(l10n, call.billableSeconds) : QStringLiteral("-");
    // The first step names the party if there is one, else shows the formatted number, and falls
    // back to the unknown-number text when the number is hidden.
    QString stepOneDetail = name;
    if (!who && hasNumber)
        stepOneDetail = formatPhoneNumber(call.counterparty);
    QVariantList same;
    for (const HistoryCall &other : m_same) {
        const QString day = formatSkeleton(l10n.localeName(), u"MMMd", toDateTime(other.startedAt).toLocalTime());
        same.append(QVariantMap{
            {QStringLiteral("text"), day + QStringLiteral(", ") + callKind(l10n, other).toLower()},
            {QStringLiteral("talk"),
             other.answered ? desktopTalkTime(l10n, other.billableSeconds) : QStringLiteral("-")},
        });
    }
    // "initials" carries the party's full name, and is empty for an unknown party so that no
    // letters are drawn from the unknown-number text. For an unanswered call the second step has
    // the kind of call as its title and no detail, while the talk time reads "-".
    return QVariantMap{
        {QStringLiteral("name"), name},
        {QStringLiteral("initials"), who ? who->name : QString()},
        {QStringLiteral("numberLine"), numberLine},
        {QStringLiteral("hasNumber"), hasNumber},
        {QStringLiteral("direction"), callKind(l10n, call)},
        {QStringLiteral("date"),
         local.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(", ")
             + formatSkeleton(l10n.localeName(), u"Hm", local)},
        {QStringLiteral("talkTime"), talk},
        {QStringLiteral("stepOneTime"), formatSkeleton(l10n.localeName(), u"Hms", local)},
        {QStringLiteral("stepOneTitle"),
         l10n.text(call.flow == CallFlow::incoming ? u"chatCallIncoming" : u"chatCallOutgoing")},
        {QStringLiteral("stepOneDetail"), stepOneDetail},
        {QStringLiteral("stepTwoTitle"),
         call.answered ? l10n.text(u"desktopCallDetailConversation") : callKind(l10n, call)},
        {QStringLiteral("stepTwoDetail"), call.answered ? talk : QString()},
        {QStringLiteral("same"), same},
        {QStringLiteral("firstCall"), same.isEmpty() ? l10n.text(u"desktopCallDetailFirstCall") : QString()},
    };
}

bool DesktopCallDetailModel::canCall() const
{
    return m_in && m_call && !m_call->counterparty.isEmpty() && m_in->phone.canDial();
}

// canCall() also proves that m_in and m_call are set, which the lines below rely on when they
// dereference them.
void DesktopCallDetailModel::call()
{
    if (!canCall())
        return;
    const auto who = party();
    std::optional<QString> name;
    if (who)
        name = who->name;
    runDetached(m_in->phone.call(m_call->counterparty, name), "Calling from the call details");
}

// Works without the inputs, as it needs nothing but the call. It passes on the number as stored,
// not the formatted text, and returns false when there is no number to copy.
bool DesktopCallDetailModel::copyNumber()
{
    if (!m_call || m_call->counterparty.isEmpty())
        return false;
    return copyCallNumber(QPointer<QObject>(this), m_call->counterparty);
}

bool DesktopCallDetailModel::sideBySide(double bodyWidth) const { return desktopCallDetailSideBySide(bodyWidth); }

} // namespace vq
