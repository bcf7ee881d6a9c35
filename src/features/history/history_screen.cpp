/*
 * Feeds the history screen and the call detail with ready-made texts and rows. HistoryScreenModel
 * takes its inputs once its QML object is complete, and a change in any observed input emits the
 * one changed signal; the getters compute their values afresh from the shared history state.
 * Opening a call passes it on as a JSON map built by callDetailExtra, which
 * CallDetailModel::setExtra parses back into records. Both models give empty values until their
 * inputs are set, and both dial through the phone controller.
 */
#include "features/history/history_screen.h"

#include "app/text/phone_number_format.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/platform_capabilities.h"
#include "core/ui_thread.h"
#include "features/auth/auth_controller.h"
#include "features/history/history_format.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlEngine>

namespace vq {

namespace {

QString dayOf(const AppLocalizations &l10n, const HistoryCall &call, const QDateTime &now)
{
    return formatCallDay(l10n, toDateTime(call.startedAt), now);
}

} // namespace

// Each entry has the form toJson writes, so historyCallsOf can read the list back.
QVariantList historyCallsJson(const QList<HistoryCall> &calls)
{
    QVariantList out;
    for (const HistoryCall &call : calls)
        out.append(call.toJson().toVariantMap());
    return out;
}

std::optional<HistoryCall> historyCallOf(const QVariant &value)
{
    // A value that is no map converts to an empty one, which fails on the required "id" and so
    // ends as nullopt too.
    try {
        return HistoryCall::fromJson(QJsonObject::fromVariantMap(value.toMap()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QList<HistoryCall> historyCallsOf(const QVariant &list)
{
    QList<HistoryCall> calls;
    for (const QVariant &value : list.toList()) {
        // An unreadable entry is skipped, and the rest of the list is kept.
        if (const auto call = historyCallOf(value))
            calls.append(*call);
    }
    return calls;
}

QString callTimeOfDay(const AppLocalizations &l10n, const HistoryCall &call)
{
    // Local time matches the system zone that formatCallDay uses by default, so the day and the
    // time of a label belong together.
    return formatSkeleton(l10n.localeName(), u"Hm", toDateTime(call.startedAt).toLocalTime());
}

QVariantMap callDetailExtra(const HistoryCall &call, const QList<HistoryCall> &list)
{
    return QVariantMap{{QStringLiteral("call"), call.toJson().toVariantMap()},
                       {QStringLiteral("earlier"), historyCallsJson(earlierCalls(call, list))}};
}

HistoryScreenModel::HistoryScreenModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

void HistoryScreenModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Without a QML engine there is no scope to read from, and inputs that were set beforehand are
    // kept.
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

// The history is watched, not just read: its provider drops the controller, and with it the poll,
// once nobody watches.
HistoryScreenModel::Inputs HistoryScreenModel::inputsOf(Scope &scope)
{
    return Inputs{
        scope.watch(callHistoryProvider),    scope.watch(teamProvider),
        scope.watch(clientContactsProvider), scope.read(phoneControllerProvider),
        scope.read(authControllerProvider),  scope.read(textsProvider),
        scope.share(clockProvider),          scope.read(platformCapabilitiesProvider).isDesktop(),
    };
}

// Meant to run once per model, as nothing here disconnects from earlier inputs. The clock has no
// signal to connect; the day labels move on after midnight because each successful history load
// emits stateChanged.
void HistoryScreenModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(m_in->history.get(), &CallHistoryController::stateChanged, this, &HistoryScreenModel::changed);
    connect(m_in->team.get(), &DirectoryList::changed, this, &HistoryScreenModel::changed);
    connect(m_in->clients.get(), &DirectoryList::changed, this, &HistoryScreenModel::changed);
    connect(&m_in->phone, &PhoneController::stateChanged, this, &HistoryScreenModel::changed);
    connect(&m_in->auth, &AuthController::stateChanged, this, &HistoryScreenModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &HistoryScreenModel::changed);
    Q_EMIT changed();
}

const CallHistoryState &HistoryScreenModel::history() const
{
    // Static because a reference is returned. Before the inputs are set it reads as a history that
    // is still loading.
    static const CallHistoryState none;
    return m_in ? m_in->history->state() : none;
}

int HistoryScreenModel::pages() const { return history().pages; }

std::optional<QList<HistoryCall>> HistoryScreenModel::calls() const { return history().calls; }

void HistoryScreenModel::refresh()
{
    if (m_in)
        m_in->history->reload();
}

void HistoryScreenModel::loadMore()
{
    if (m_in)
        m_in->history->reload(history().pages + 1);
}

// Needs the inputs; callers check m_in first.
const AppLocalizations &HistoryScreenModel::l10n() const { return m_in->texts.l10n()->l10n(); }

void HistoryScreenModel::setMissedOnly(bool on)
{
    if (on == m_missedOnly)
        return;
    m_missedOnly = on;
    Q_EMIT changed();
}

QList<HistoryCall> HistoryScreenModel::shown() const
{
    QList<HistoryCall> out;
    for (const HistoryCall &call : history().calls.value_or(QList<HistoryCall>())) {
        if (!m_missedOnly || call.missed())
            out.append(call);
    }
    return out;
}

bool HistoryScreenModel::chips() const
{
    const auto &calls = history().calls;
    // The chips stay while the filter is on, even over an empty list, or there would be no way to
    // turn it off.
    return (calls && !calls->isEmpty()) || m_missedOnly;
}

int HistoryScreenModel::missedCount() const { return history().missed(); }

QString HistoryScreenModel::missedLabel() const
{
    const int count = missedCount();
    return m_in && count > 0 ? l10n().historyMissedCount(count) : QString();
}

QString HistoryScreenModel::failure() const
{
    if (!m_in || !history().failed)
        return {};
    return l10n().text(history().offline ? u"historyFailedOffline" : u"historyFailed");
}

QString HistoryScreenModel::shows() const
{
    const CallHistoryState &state = history();
    // Only the time before the first result counts as loading. A later poll keeps the old calls,
    // so the rows do not flicker away.
    if (!state.calls && !state.failed)
        return QStringLiteral("loading");
    // The empty notice needs a successful load and available records; otherwise neither rows nor
    // notice show. After a failed reload the earlier calls are still in the state, so they go on
    // showing as rows.
    if (shown().isEmpty())
        return state.available && !state.failed ? QStringLiteral("empty") : QString();
    return QStringLiteral("rows");
}

QString HistoryScreenModel::connectingNote() const
{
    if (!m_in || m_in->phone.state().status != PhoneStatus::Connecting)
        return {};
    return l10n().deviceText(u"historyConnectingNote", m_in->desktop);
}

QString HistoryScreenModel::emptyTitle() const
{
    if (!m_in)
        return {};
    return l10n().text(m_missedOnly ? u"historyNoMissedTitle" : u"historyEmptyTitle");
}

QString HistoryScreenModel::emptyBody() const
{
    if (!m_in)
        return {};
    if (m_missedOnly)
        return l10n().text(u"historyNoMissedBody");
    // When nobody is signed in the number is left empty.
    const auto *in = std::get_if<AuthSignedIn>(&m_in->auth.state());
    const QString number = in ? formatPhoneNumber(in->identity.primaryNumber) : QString();
    return l10n().text(u"historyEmptyBody", {{QStringLiteral("number"), number}});
}

// Needs the inputs: rows checks m_in itself, and callBack relies on canDial for it.
std::optional<CallParty> HistoryScreenModel::partyOf(const HistoryCall &call) const
{
    return resolveCallParty(call, m_in->clients->state().valueOrEmpty(), m_in->team->state().valueOrEmpty());
}

// Builds one flat list in which a map with only "header" opens each day and the others are calls.
// Two calls today and one yesterday give header, row, row, header, row.
QVariantList HistoryScreenModel::rows() const
{
    QVariantList out;
    if (!m_in)
        return out;
    const AppLocalizations &texts = l10n();
    // Read once for the whole list, so that midnight passing during the loop cannot label calls of
    // one day differently.
    const QDateTime now = m_in->clock->now();
    QString lastDay;
    for (const HistoryCall &call : shown()) {
        const QString day = dayOf(texts, call, now);
        // Compares the label texts of neighbours, which relies on the calls being sorted by time;
        // in an unsorted list the same day would get several headers.
        const bool header = day != lastDay;
        if (header)
            out.append(QVariantMap{{QStringLiteral("header"), day}});
        lastDay = day;
        const auto party = partyOf(call);
        // A destination name already yields a party, so callTitle is left with the formatted
        // number or the unknown-number text.
        const QString title = party ? party->name : callTitle(texts, call);
        // A number of up to 6 characters counts as an extension: "204" is shown beside the name,
        // "+493012" with its 7 is not. Without a party the title already shows the number.
        const QString extension = party && call.counterparty.size() <= 6 ? call.counterparty : QString();
        const QString description = describeCall(texts, call);
        const QString time = callTimeOfDay(texts, call);
        out.append(QVariantMap{
            {QStringLiteral("id"), call.id},
            {QStringLiteral("title"), title},
            {QStringLiteral("extension"), extension},
            {QStringLiteral("avatarName"), party ? party->name : QString()},
            {QStringLiteral("isClient"), party && party->isClient},
            {QStringLiteral("description"), description},
            {QStringLiteral("missed"), call.missed()},
            {QStringLiteral("outgoing"), call.flow != CallFlow::incoming},
            {QStringLiteral("time"), time},
            {QStringLiteral("label"), QStringList{title, description, time}.join(QStringLiteral(", "))},
            {QStringLiteral("callable"), !call.counterparty.isEmpty()},
            {QStringLiteral("callTip"),
             party ? texts.text(u"historyCallName", {{QStringLiteral("name"), party->name}})
                   : texts.text(u"historyCallBack")},
            {QStringLiteral("divided"), !header},
        });
    }
    return out;
}

bool HistoryScreenModel::showMore() const { return history().hasMore(); }

bool HistoryScreenModel::canDial() const { return m_in && m_in->phone.canDial(); }

std::optional<HistoryCall> HistoryScreenModel::callOf(const QString &id) const
{
    // Searches all loaded calls, not just the shown ones, so the missed filter cannot hide the
    // call asked for. A reload may have replaced the list since, and then the id may find nothing.
    for (const HistoryCall &call : history().calls.value_or(QList<HistoryCall>())) {
        if (call.id == id)
            return call;
    }
    return std::nullopt;
}

void HistoryScreenModel::callBack(const QString &id)
{
    const auto call = callOf(id);
    // The canDial check also proves that the inputs are set, which partyOf and the call below
    // need.
    if (!call || call->counterparty.isEmpty() || !canDial())
        return;
    const auto party = partyOf(*call);
    std::optional<QString> name;
    if (party)
        name = party->name;
    runDetached(m_in->phone.call(call->counterparty, name), "Calling back from the history");
}

QVariantMap HistoryScreenModel::detailOf(const QString &id) const
{
    const auto call = callOf(id);
    // Only loaded pages are searched for earlier calls; an unknown id gives an empty map.
    return call ? callDetailExtra(*call, shown()) : QVariantMap();
}

CallDetailModel::CallDetailModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

void CallDetailModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // m_phone stands for all three inputs, since setInputs sets them together.
    if (!engine || m_phone)
        return;
    Scope &scope = Scope::of(*engine);
    setInputs(scope.read(phoneControllerProvider), scope.read(textsProvider), scope.share(clockProvider));
}

void CallDetailModel::setInputs(PhoneController &phone, Texts &texts, std::shared_ptr<Clock> clock)
{
    m_phone = &phone;
    m_texts = &texts;
    m_clock = std::move(clock);
    connect(m_phone, &PhoneController::stateChanged, this, &CallDetailModel::changed);
    connect(m_texts, &Texts::languageChanged, this, &CallDetailModel::changed);
    Q_EMIT changed();
}

// May come before or after setInputs: detail stays empty until both have run. An extra without a
// readable "call" clears the former call, and the detail is empty again.
void CallDetailModel::setExtra(const QVariantMap &extra)
{
    m_extra = extra;
    m_call = historyCallOf(extra.value(QStringLiteral("call")));
    m_earlier = historyCallsOf(extra.value(QStringLiteral("earlier")));
    Q_EMIT changed();
}

QVariantMap CallDetailModel::detail() const
{
    if (!m_call || !m_texts)
        return {};
    const AppLocalizations &texts = m_texts->l10n()->l10n();
    // The clock was set together with m_texts, so the check above covers it.
    const QDateTime now = m_clock->now();
    const HistoryCall &call = *m_call;
    QVariantList earlier;
    for (const HistoryCall &other : m_earlier)
        earlier.append(QVariantMap{
            {QStringLiteral("outgoing"), other.flow != CallFlow::incoming},
            {QStringLiteral("missed"), other.missed()},
            {QStringLiteral("when"), dayOf(texts, other, now) + QStringLiteral(", ") + callTimeOfDay(texts, other)},
            {QStringLiteral("description"), describeCall(texts, other)}});
    const bool hasNumber = !call.counterparty.isEmpty();
    // The number gets its own line only when a name takes the title; otherwise callTitle already
    // shows the number there.
    return QVariantMap{
        {QStringLiteral("title"), callTitle(texts, call)},
        {QStringLiteral("number"),
         hasNumber && call.destinationName ? formatPhoneNumber(call.counterparty) : QString()},
        {QStringLiteral("avatarName"), call.destinationName.value_or(QString())},
        {QStringLiteral("hasNumber"), hasNumber},
        {QStringLiteral("direction"), callDirectionLabel(texts, call)},
        {QStringLiteral("when"), dayOf(texts, call, now) + QStringLiteral(", ") + callTimeOfDay(texts, call)},
        {QStringLiteral("duration"), call.answered ? formatCallDuration(texts, call.billableSeconds) : QString()},
        {QStringLiteral("earlier"), earlier},
    };
}

bool CallDetailModel::canDial() const { return m_phone && m_phone->canDial(); }

void CallDetailModel::call()
{
    // The last check also covers a missing phone, so m_phone can be used below.
    if (!m_call || m_call->counterparty.isEmpty() || !canDial())
        return;
    runDetached(m_phone->call(m_call->counterparty, m_call->destinationName), "Calling from the call detail");
}

void CallDetailModel::copyNumber()
{
    if (!m_call || m_call->counterparty.isEmpty() || !m_texts)
        return;
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_call->counterparty);
    Q_EMIT message(m_texts->l10n()->l10n().text(u"historyNumberCopied"));
}

} // namespace vq
