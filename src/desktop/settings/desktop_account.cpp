#include "desktop/settings/desktop_account.h"

#include "app/text/text_formats.h"

#include <chrono>

namespace vq {

namespace {

QDate dateOf(LocalDateTime time)
{
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(time)};
    return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
}

QString hourMinute(const AppLocalizations &l10n, const QDateTime &local)
{
    return formatSkeleton(l10n.localeName(), u"Hm", local);
}

QString monthDay(const AppLocalizations &l10n, const QDateTime &local)
{
    return formatSkeleton(l10n.localeName(), u"MMMd", local);
}

} // namespace

QDateTime wallClockOf(LocalDateTime time)
{
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const auto sinceMidnight = std::chrono::duration_cast<std::chrono::milliseconds>(time - day);
    return QDateTime(dateOf(time), QTime::fromMSecsSinceStartOfDay(int(sinceMidnight.count())));
}

QString deviceSeen(const AppLocalizations &l10n, const QDateTime &lastSeen, LocalDateTime now)
{
    const QDateTime local = lastSeen.toLocalTime();
    const QString when = local.date() == dateOf(now) ? hourMinute(l10n, local) : monthDay(l10n, local);
    return l10n.text(u"deskSeen", {{QStringLiteral("time"), when}});
}

QString deviceMoment(const AppLocalizations &l10n, const QDateTime &time, LocalDateTime now)
{
    const QDateTime local = time.toLocalTime();
    const QString clock = hourMinute(l10n, local);
    if (local.date() == dateOf(now))
        return l10n.text(u"deskMomentToday", {{QStringLiteral("time"), clock}});
    return monthDay(l10n, local) + QStringLiteral(", ") + clock;
}

bool waitsForConfirmation(const PairedDevice &device, bool canManageOthers)
{
    return canManageOthers && !device.current && device.contentAccess == ContentAccess::limited;
}

QList<PairedDevice> orderedDevices(const QList<PairedDevice> &devices, bool canManageOthers)
{
    QList<PairedDevice> settled;
    QList<PairedDevice> waiting;
    for (const PairedDevice &device : devices)
        (waitsForConfirmation(device, canManageOthers) ? waiting : settled) << device;
    return settled + waiting;
}

QString deviceRowTitle(const AppLocalizations &l10n, const PairedDevice &device, bool canManageOthers)
{
    if (waitsForConfirmation(device, canManageOthers))
        return l10n.text(u"deskWaitingTitle", {{QStringLiteral("name"), device.name}});
    return device.name;
}

QString deviceRowStatus(const AppLocalizations &l10n, const PairedDevice &device, bool canManageOthers,
                        LocalDateTime now)
{
    if (waitsForConfirmation(device, canManageOthers)) {
        if (!device.contentFrom)
            return l10n.text(u"deskWaitingAdded", {{QStringLiteral("name"), device.name}});
        return l10n.text(u"deskWaitingSince",
                         {{QStringLiteral("moment"), deviceMoment(l10n, *device.contentFrom, now)}});
    }
    if (device.current)
        return l10n.text(u"deviceActiveNow", {{QStringLiteral("version"), device.appVersion}});
    if (device.contentAccess == ContentAccess::limited)
        return l10n.text(u"deviceContentSincePairing");
    return l10n.text(u"deskFullAccess", {{QStringLiteral("seen"), deviceSeen(l10n, device.lastSeenAt, now)}});
}

} // namespace vq
