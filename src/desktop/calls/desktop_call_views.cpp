// The running time of a call, the place of a call panel, who is on the line and the incoming card's detail
// lines.
#include "desktop/calls/desktop_call_views.h"

#include "app/text/locale_controller.h"
#include "app/text/phone_number_format.h"
#include "app/text/text_formats.h"
#include "core/clock.h"
#include "desktop/history/desktop_history.h"
#include "features/contacts/directory.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

#include <algorithm>

namespace vq {

QString desktopElapsed(const QDateTime &from, const QDateTime &to)
{
    // The clamp bounds both parts of the text: 359999 / 60 is 5999 and 359999 % 60 is 59. A to
    // that lies before from, as after the system clock is set back, counts as 0 instead of giving
    // negative parts.
    constexpr qint64 longest = 359999;
    const qint64 seconds = std::clamp<qint64>(from.msecsTo(to) / 1000, 0, longest);
    // The width of 2 is a minimum and does not cut longer values: 65 seconds give "01:05" and 7325
    // seconds give "122:05".
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double desktopCallPanelLeft(double windowWidth) { return windowWidth >= 860 ? 416 : 16; }

DesktopCallParty desktopCallParty(const AppLocalizations &l10n, const QString &remoteName, const QString &directoryName,
                                  const QString &remoteNumber)
{
    DesktopCallParty party;
    // The name stays empty when neither source has one, so a reader of party.name can tell a real
    // name from a number or a placeholder shown as the title.
    party.name = remoteName.isEmpty() ? directoryName : remoteName;
    const QString number = remoteNumber.isEmpty() ? QString() : formatPhoneNumber(remoteNumber);
    if (!party.name.isEmpty()) {
        party.title = party.name;
        party.subtitle = number;
    } else {
        // The subtitle is left empty here, so the number that already stands as the title is not
        // shown twice.
        party.title = number.isEmpty() ? l10n.text(u"callUnknownNumber") : number;
    }
    return party;
}

QString DesktopCallViews::elapsed(const QDateTime &from, const QDateTime &to) const
{
    // An invalid from would make msecsTo return 0 and so show "00:00", as if the call had just
    // begun; empty text keeps the two apart.
    if (!from.isValid())
        return {};
    return desktopElapsed(from, to);
}

// Both sides of each comparison go through this, so "+1 (555) 01" and "1-555-01" both become
// "155501". Nothing is done about prefixes: the same number with and without its country code
// stays two different numbers.
QString numberDigits(const QString &number)
{
    QString digits;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

bool isClientNumber(const QString &digits, const QList<ClientContact> &clients)
{
    // Without this test a contact whose phone number holds no digit would match a caller who has
    // none either.
    if (digits.isEmpty())
        return false;
    return std::any_of(clients.begin(), clients.end(),
                       [&digits](const ClientContact &client) { return numberDigits(client.phoneNumber) == digits; });
}

std::optional<QString> lastCallLine(const AppLocalizations &l10n, const QString &digits,
                                    const QList<HistoryCall> &calls, const QDateTime &now, const QTimeZone &zone)
{
    // A caller without digits would otherwise match an answered call whose counterparty has no
    // digits.
    if (digits.isEmpty())
        return std::nullopt;
    // The search stops at the first match and compares no start times, so the line names the
    // latest call only if the list runs from newest to oldest.
    const auto last = std::find_if(calls.begin(), calls.end(), [&digits](const HistoryCall &call) {
        return call.answered && numberDigits(call.counterparty) == digits;
    });
    if (last == calls.end())
        return std::nullopt;
    // QDateTime counts in milliseconds, so any finer part of the start is dropped; the value is
    // read as UTC and then moved to the zone for display.
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(last->startedAt.time_since_epoch()).count();
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toTimeZone(zone);
    const QString language = l10n.localeName();
    // Minutes are not folded into hours: 187 billable seconds give 3 and 7, and 3725 give 62 and
    // 5.
    const TextArgs length{{QStringLiteral("time"), formatSkeleton(language, u"Hm", started)},
                          {QStringLiteral("minutes"), QString::number(last->billableSeconds / 60)},
                          {QStringLiteral("seconds"), QString::number(last->billableSeconds % 60)},
                          {QStringLiteral("date"), formatSkeleton(language, u"MMMd", started)}};
    // Calendar days are compared in the same zone, not a span of 24 hours: a call at 23:50 is no
    // longer today's at 00:10.
    if (started.date() == now.toTimeZone(zone).date())
        return l10n.text(u"desktopCardLastToday", length);
    return l10n.text(u"desktopCardLastDay", length);
}

QStringList incomingCardDetails(const AppLocalizations &l10n, const std::optional<QString> &name,
                                const std::optional<QString> &number, const QList<ClientContact> &clients,
                                const QList<HistoryCall> &calls, const QDateTime &now, const QTimeZone &zone)
{
    const QString digits = numberDigits(number.value_or(QString()));
    QStringList lines;
    // A number without a name adds no line here, though its digits still serve the last-call
    // search below.
    if (name && number) {
        const QString formatted = formatPhoneNumber(*number);
        lines.append(isClientNumber(digits, clients)
                         ? l10n.text(u"desktopCardClient", {{QStringLiteral("number"), formatted}})
                         : formatted);
    }
    if (const std::optional<QString> last = lastCallLine(l10n, digits, calls, now, zone))
        lines.append(*last);
    return lines;
}

// The scope, locale and clock are held by reference and must outlive the model. Until setScope
// creates this struct, the setters only store their values and details() is empty.
struct DesktopIncomingCardModel::Parts {
    Scope &scope;
    LocaleController &locale;
    Clock &clock;
    // Held only while the caller's number has a digit.
    Watch<ClientContacts> clients;
    Watch<CallHistoryController> history;
};

DesktopIncomingCardModel::DesktopIncomingCardModel(QObject *parent)
    : QObject(parent)
{
}

DesktopIncomingCardModel::~DesktopIncomingCardModel() = default;

void DesktopIncomingCardModel::setScope(Scope &scope)
{
    // The first scope stays for the model's life, so a scope set before componentComplete is not
    // replaced and the signals are not connected twice.
    if (m_parts)
        return;
    m_parts.reset(new Parts{scope, scope.read(localeControllerProvider), scope.read(clockProvider), {}, {}});
    connect(&m_parts->locale, &LocaleController::languageChanged, this, &DesktopIncomingCardModel::changed);
    // A number set before the scope was known could not start the watches, so they are started
    // now, before changed makes readers ask for the details.
    follow();
    Q_EMIT changed();
}

void DesktopIncomingCardModel::componentComplete()
{
    // QML calls this after the initial bindings are evaluated, so name and number are normally in
    // place. An object made outside QML has no engine and waits for setScope.
    if (QQmlEngine *engine = qmlEngine(this))
        setScope(Scope::of(*engine));
}

void DesktopIncomingCardModel::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // The name has no part in what is watched, so follow() is not needed.
    Q_EMIT changed();
}

void DesktopIncomingCardModel::setNumber(const QString &number)
{
    if (number == m_number)
        return;
    m_number = number;
    // The watches are brought in line first, so that a handler of changed already reads details
    // for the new number.
    follow();
    Q_EMIT changed();
}

// Takes or drops both watches as a pair, with clients standing for the two. Going from one number
// with digits to another changes nothing here, which keeps the lists and avoids a second
// connection that would emit changed twice.
void DesktopIncomingCardModel::follow()
{
    if (!m_parts)
        return;
    const bool reads = !numberDigits(m_number).isEmpty();
    if (reads && !m_parts->clients) {
        m_parts->clients = m_parts->scope.watch(clientContactsProvider);
        m_parts->history = m_parts->scope.watch(callHistoryProvider);
        connect(m_parts->clients.get(), &DirectoryList::changed, this, &DesktopIncomingCardModel::changed);
        connect(m_parts->history.get(), &CallHistoryController::stateChanged, this, &DesktopIncomingCardModel::changed);
    } else if (!reads && m_parts->clients) {
        // The lists may live on with another watcher, so the connections are cut before the
        // watches are let go; otherwise they would still signal this model.
        disconnect(m_parts->clients.get(), nullptr, this, nullptr);
        disconnect(m_parts->history.get(), nullptr, this, nullptr);
        m_parts->clients = {};
        m_parts->history = {};
    }
}

QStringList DesktopIncomingCardModel::details() const
{
    if (!m_parts)
        return {};
    // incomingCardDetails asks whether a value is present, not whether it is empty, so empty texts
    // become absent ones.
    std::optional<QString> name;
    std::optional<QString> number;
    if (!m_name.isEmpty())
        name = m_name;
    if (!m_number.isEmpty())
        number = m_number;
    // A book or history that is loading or failed counts as empty.
    QList<ClientContact> clients;
    QList<HistoryCall> calls;
    // follow() sets both watches together, so testing clients also covers history.
    if (m_parts->clients) {
        clients = m_parts->clients->state().valueOrEmpty();
        calls = m_parts->history->state().calls.value_or(QList<HistoryCall>{});
    }
    return incomingCardDetails(m_parts->locale.l10n(), name, number, clients, calls, m_parts->clock.now());
}

struct DesktopCallPartyModel::Parts {
    Scope &scope;
    LocaleController &locale;
    // Held only while the number has a digit.
    Watch<Team> team;
    Watch<ClientContacts> clients;
};

DesktopCallPartyModel::DesktopCallPartyModel(QObject *parent)
    : QObject(parent)
{
}

DesktopCallPartyModel::~DesktopCallPartyModel() = default;

void DesktopCallPartyModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        setScope(Scope::of(*engine));
}

void DesktopCallPartyModel::setScope(Scope &scope)
{
    if (m_parts)
        return;
    m_parts.reset(new Parts{scope, scope.read(localeControllerProvider), {}, {}});
    connect(&m_parts->locale, &LocaleController::languageChanged, this, &DesktopCallPartyModel::changed);
    follow();
    Q_EMIT changed();
}

void DesktopCallPartyModel::setRemoteName(const QString &name)
{
    if (name == m_remoteName)
        return;
    m_remoteName = name;
    Q_EMIT changed();
}

void DesktopCallPartyModel::setNumber(const QString &number)
{
    if (number == m_number)
        return;
    m_number = number;
    follow();
    Q_EMIT changed();
}

void DesktopCallPartyModel::follow()
{
    if (!m_parts)
        return;
    // A number without digits cannot be looked up, so neither list is held for it; a name sent by
    // the line still shows.
    const bool reads = !numberDigits(m_number).isEmpty();
    // The team watch stands for both, as they are taken and dropped together; a change between two
    // numbers with digits keeps them and their connections.
    if (reads && !m_parts->team) {
        m_parts->team = m_parts->scope.watch(teamProvider);
        m_parts->clients = m_parts->scope.watch(clientContactsProvider);
        connect(m_parts->team.get(), &DirectoryList::changed, this, &DesktopCallPartyModel::changed);
        connect(m_parts->clients.get(), &DirectoryList::changed, this, &DesktopCallPartyModel::changed);
    } else if (!reads && m_parts->team) {
        disconnect(m_parts->team.get(), nullptr, this, nullptr);
        disconnect(m_parts->clients.get(), nullptr, this, nullptr);
        m_parts->team = {};
        m_parts->clients = {};
    }
}

DesktopCallParty DesktopCallPartyModel::party() const
{
    if (!m_parts)
        return {};
    // Nothing is cached: name, title and subtitle each come through here and repeat the lookup, so
    // they follow the lists without any update step.
    return desktopCallParty(m_parts->locale.l10n(), m_remoteName, directoryName(), m_number);
}

QString DesktopCallPartyModel::directoryName() const
{
    if (!m_parts || !m_parts->team)
        return {};
    // The lookup shared with the history takes a call, so one is filled with just the
    // counterparty.
    HistoryCall call;
    call.counterparty = m_number;
    const auto party =
        resolveCallParty(call, m_parts->clients->state().valueOrEmpty(), m_parts->team->state().valueOrEmpty());
    return party ? party->name : QString();
}

} // namespace vq
