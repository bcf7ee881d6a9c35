#include "desktop/settings/desktop_account.h"

#include "app/text/text_formats.h"
#include "core/detached_task.h"
#include "desktop/shell/desktop_workspace.h"
#include "features/auth/auth_api.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/auth/disconnect_device.h"
#include "features/session_views/availability_rows.h"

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
        return l10n.text(u"momentToday", {{QStringLiteral("time"), clock}});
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
        return l10n.text(u"pendingWaiting", {{QStringLiteral("name"), device.name}});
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

DesktopAccountModel::~DesktopAccountModel() = default;

void DesktopAccountModel::wire(Scope &scope)
{
    m_auth = &scope.read(authControllerProvider);
    m_client = &scope.read(authenticatedClientProvider);
    m_clock = &scope.read(desktopClockProvider);
    m_list = scope.watch(pairedDevicesProvider);
    m_trust = scope.watch(contentTrustProvider);
    connect(m_auth, &AuthController::stateChanged, this, &DesktopAccountModel::changed);
    connect(m_list.get(), &PairedDevicesList::changed, this, &DesktopAccountModel::listChanged);
    connect(m_trust.get(), &ContentTrustHolder::changed, this, &DesktopAccountModel::changed);
    listChanged();
}

void DesktopAccountModel::listChanged()
{
    if (m_list && m_list->status() == PairedDevicesList::Status::ready)
        m_known = m_list->devices();
    Q_EMIT changed();
}

const MobileIdentity *DesktopAccountModel::identity() const
{
    if (!m_auth)
        return nullptr;
    const auto *in = std::get_if<AuthSignedIn>(&m_auth->state());
    return in ? &in->identity : nullptr;
}

bool DesktopAccountModel::canManageOthers() const { return m_trust && m_trust->value().canManageOthers(); }

QString DesktopAccountModel::name() const
{
    const MobileIdentity *id = identity();
    if (!id)
        return {};
    if (id->person && !id->person->displayName.trimmed().isEmpty())
        return id->person->displayName;
    return id->label;
}

QString DesktopAccountModel::numberLine() const
{
    const MobileIdentity *id = identity();
    return id && attached() ? text("accountNumber", {{QStringLiteral("number"), id->primaryNumber}}) : QString();
}

bool DesktopAccountModel::hasPerson() const
{
    const MobileIdentity *id = identity();
    return id && id->person;
}

QString DesktopAccountModel::availability() const
{
    const MobileIdentity *id = identity();
    if (!id || !id->person)
        return {};
    return QString::fromLatin1(availabilityRowOf(id->person->availability).name);
}

QString DesktopAccountModel::availabilityLabel() const
{
    const MobileIdentity *id = identity();
    if (!id || !id->person || !attached())
        return {};
    return text(availabilityRowOf(id->person->availability).label);
}

QString DesktopAccountModel::availabilityShape() const
{
    const MobileIdentity *id = identity();
    if (!id || !id->person)
        return {};
    return QString::fromLatin1(availabilityRowOf(id->person->availability).shape);
}

QVariantList DesktopAccountModel::availabilityOptions() const
{
    QVariantList options;
    if (!attached())
        return options;
    for (const AvailabilityRow &row : availabilityRows) {
        options << QVariantMap{{QStringLiteral("value"), QString::fromLatin1(row.name)},
                               {QStringLiteral("label"), text(row.label)},
                               {QStringLiteral("detail"), text(row.detail)},
                               {QStringLiteral("leading"), QString::fromLatin1(row.shape)}};
    }
    return options;
}

QString DesktopAccountModel::devicesHeading() const
{
    const MobileIdentity *id = identity();
    return id && attached() ? text("deskDevicesOn", {{QStringLiteral("number"), id->primaryNumber}}) : QString();
}

QString DesktopAccountModel::devicesStatus() const
{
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
    const bool manage = canManageOthers();
    const LocalDateTime now = m_clock->now();
    for (const PairedDevice &d : orderedDevices(*m_known, manage)) {
        const bool waiting = waitsForConfirmation(d, manage);
        QString action;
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

void DesktopAccountModel::chooseAvailability(const QString &value)
{
    const MobileIdentity *id = identity();
    if (!id || !id->person || m_availabilityBusy)
        return;
    for (const AvailabilityRow &row : availabilityRows) {
        if (value == QLatin1String(row.name)) {
            if (row.value != id->person->availability)
                runDetached(saveAvailability(row.value), "Changing the availability");
            return;
        }
    }
}

Task<> DesktopAccountModel::saveAvailability(EmployeeAvailability value)
{
    const auto busy = [this](bool on) {
        m_availabilityBusy = on;
        Q_EMIT changed();
    };
    try {
        co_await m_tasks(setDesktopAvailability(*m_client, *m_auth, value, busy));
    } catch (const std::exception &) {
        // A failed change shows nothing; the label follows the identity.
    }
}

void DesktopAccountModel::disconnectThis()
{
    if (identity())
        runDetached(disconnect(), "Disconnecting this computer");
}

Task<> DesktopAccountModel::disconnect()
{
    const auto client = m_client->client();
    if (!client)
        co_return;
    m_disconnectFailed = false;
    Q_EMIT changed();
    try {
        // Started outside the await: GCC 12 mishandles temporaries with destructors inside one.
        Task<> disconnecting = disconnectThisDevice(*m_auth, *client);
        co_await m_tasks(std::move(disconnecting));
    } catch (const std::exception &) {
        // The PBX did not end the session (an ApiException, or a failure short of an answer): this
        // computer stays signed in and says so.
        m_disconnectFailed = true;
        Q_EMIT changed();
    }
}

void DesktopAccountModel::signOut()
{
    if (m_auth)
        runDetached(m_auth->logout(), "Signing out");
}

} // namespace vq
