/*
 * Words the device table on the desktop clock and runs availability changes. When the device list
 * reports a change, devicesChanged() copies a ready list into m_known, and devices() builds its
 * rows from that copy through the plain functions above it. Order, title, status and action all
 * rest on waitsForConfirmation(), so a device cannot be sorted as waiting but worded as settled.
 * The clock must be set before the base class is wired, since devices() uses it unchecked.
 */
#include "desktop/settings/desktop_account.h"

#include "app/text/text_formats.h"
#include "core/detached_task.h"
#include "desktop/shell/desktop_workspace.h"
#include "features/auth/auth_api.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/session_views/availability_rows.h"

#include <chrono>

namespace vq {

namespace {

QDate dateOf(LocalDateTime time)
{
    // floor rounds towards the past for moments before 1970 too, where a truncating cast would
    // land on the following day.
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
    // The time since midnight in milliseconds: 14:05 gives 50,700,000. A day has 86,400,000, so
    // the value fits an int.
    const auto sinceMidnight = std::chrono::duration_cast<std::chrono::milliseconds>(time - day);
    return QDateTime(dateOf(time), QTime::fromMSecsSinceStartOfDay(int(sinceMidnight.count())));
}

QString deviceSeen(const AppLocalizations &l10n, const QDateTime &lastSeen, LocalDateTime now)
{
    // Converted to local time first, because "today" means the same local calendar date and not
    // the last 24 hours: a device seen at 23:50 shows its date when read at 00:10.
    const QDateTime local = lastSeen.toLocalTime();
    const QString when = local.date() == dateOf(now) ? hourMinute(l10n, local) : monthDay(l10n, local);
    return l10n.text(u"deskSeen", {{QStringLiteral("time"), when}});
}

QString deviceMoment(const AppLocalizations &l10n, const QDateTime &time, LocalDateTime now)
{
    const QDateTime local = time.toLocalTime();
    const QString clock = hourMinute(l10n, local);
    if (local.date() == dateOf(now))
        return l10n.text(u"momentToday", {{QStringLiteral("time"), clock}});
    return monthDay(l10n, local) + QStringLiteral(", ") + clock;
}

bool waitsForConfirmation(const PairedDevice &device, bool canManageOthers)
{
    // This computer itself does not wait, and without the right to manage others no device does; a
    // limited device is then an ordinary row.
    return canManageOthers && !device.current && device.contentAccess == ContentAccess::limited;
}

QList<PairedDevice> orderedDevices(const QList<PairedDevice> &devices, bool canManageOthers)
{
    // Two lists keep the given order within each group: A (waiting), B, C (waiting), D becomes B,
    // D, A, C.
    QList<PairedDevice> settled;
    QList<PairedDevice> waiting;
    for (const PairedDevice &device : devices)
        (waitsForConfirmation(device, canManageOthers) ? waiting : settled) << device;
    return settled + waiting;
}

QString deviceRowTitle(const AppLocalizations &l10n, const PairedDevice &device, bool canManageOthers)
{
    if (waitsForConfirmation(device, canManageOthers))
        return l10n.text(u"pendingWaiting", {{QStringLiteral("name"), device.name}});
    return device.name;
}

QString deviceRowStatus(const AppLocalizations &l10n, const PairedDevice &device, bool canManageOthers,
                        LocalDateTime now)
{
    // The order of the checks matters: waiting comes before the plain limited case, which would
    // otherwise take over those devices.
    if (waitsForConfirmation(device, canManageOthers)) {
        // Without a starting moment the text names the device instead, which also keeps the
        // dereference below valid.
        if (!device.contentFrom)
            return l10n.text(u"deskWaitingAdded", {{QStringLiteral("name"), device.name}});
        return l10n.text(u"deskWaitingSince",
                         {{QStringLiteral("moment"), deviceMoment(l10n, *device.contentFrom, now)}});
    }
    if (device.current)
        return l10n.text(u"deviceActiveNow", {{QStringLiteral("version"), device.appVersion}});
    // Reached by another device with limited access when the viewer may not manage others.
    if (device.contentAccess == ContentAccess::limited)
        return l10n.text(u"deviceContentSincePairing");
    return l10n.text(u"deskFullAccess", {{QStringLiteral("seen"), deviceSeen(l10n, device.lastSeenAt, now)}});
}

DesktopAccountModel::~DesktopAccountModel() = default;

void DesktopAccountModel::wire(Scope &scope)
{
    m_clock = &scope.read(desktopClockProvider);
    AccountModel::wire(scope);
    // Picks up a list that was already ready when the model was wired.
    devicesChanged();
}

void DesktopAccountModel::devicesChanged()
{
    // During a reload or after a failed one m_known keeps the previous list. The signal is sent
    // regardless, since tableStatus() also depends on the list's status.
    if (m_list && m_list->status() == PairedDevicesList::Status::ready)
        m_known = m_list->devices();
    Q_EMIT changed();
}

QString DesktopAccountModel::devicesHeading() const
{
    const MobileIdentity *id = identity();
    return id && attached() ? text("deskDevicesOn", {{QStringLiteral("number"), id->primaryNumber}}) : QString();
}

QString DesktopAccountModel::tableStatus() const
{
    // Checked before the failure, so a reload that fails after a successful read still reports
    // "ready" and the rows stay.
    if (m_known)
        return QStringLiteral("ready");
    if (m_list && m_list->status() == PairedDevicesList::Status::failed)
        return QStringLiteral("failed");
    return QStringLiteral("loading");
}

QVariantList DesktopAccountModel::devices() const
{
    QVariantList rows;
    if (!m_known || !attached())
        return rows;
    // The right and the time are taken once, so the rows of one build agree with each other even
    // if midnight passes meanwhile.
    const bool manage = canManageOthers();
    const LocalDateTime now = m_clock->now();
    for (const PairedDevice &d : orderedDevices(*m_known, manage)) {
        const bool waiting = waitsForConfirmation(d, manage);
        QString action;
        // Waiting is tested first, since a waiting device also meets the condition for
        // "disconnect". This computer gets no action, and without the right to manage others no
        // row does.
        if (waiting)
            action = QStringLiteral("confirm");
        else if (!d.current && manage)
            action = QStringLiteral("disconnect");
        rows << QVariantMap{
            {QStringLiteral("id"), d.id},
            {QStringLiteral("name"), d.name},
            {QStringLiteral("computer"), d.platform == DevicePlatform::macos || d.platform == DevicePlatform::windows},
            {QStringLiteral("current"), d.current},
            {QStringLiteral("waiting"), waiting},
            {QStringLiteral("title"), deviceRowTitle(l10n(), d, manage)},
            {QStringLiteral("status"), deviceRowStatus(l10n(), d, manage, now)},
            {QStringLiteral("action"), action},
        };
    }
    return rows;
}

// One change at a time: a choice while one runs is dropped. A failed change shows nothing; the label
// follows the identity.
Task<> DesktopAccountModel::saveAvailability(EmployeeAvailability value)
{
    if (m_availabilityBusy)
        co_return;
    // The guard above reads the flag set here. It is not cleared after the call below, so it
    // relies on setDesktopAvailability() reporting false at the end, on failure as well.
    const auto busy = [this](bool on) {
        m_availabilityBusy = on;
        Q_EMIT changed();
    };
    try {
        co_await m_tasks(setDesktopAvailability(*m_client, *m_auth, value, busy));
    } catch (const std::exception &) {
    }
}

} // namespace vq
