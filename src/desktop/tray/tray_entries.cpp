/*
 * Turns the auth and phone states into the tray's tooltip and menu entries, and turns an
 * availability key back into its value. It holds no state: the same input gives the same list,
 * which lets the icon compare lists. One table serves both directions, so the keys written into
 * the menu are the ones recognised when they are chosen.
 */
#include "desktop/tray/tray_entries.h"

#include "app/text/phone_number_format.h"
#include "l10n/app_localizations.h"

namespace vq {

namespace {

struct AvailabilityRow {
    EmployeeAvailability availability;
    // Forms the end of the menu key and is compared on the way back; the label is only the id of a
    // translated text.
    const char *name;
    const char16_t *label;
};

constexpr AvailabilityRow availabilityRows[] = {
    {EmployeeAvailability::available, "available", u"trayAvailable"},
    {EmployeeAvailability::onBreak, "onBreak", u"trayBreak"},
    {EmployeeAvailability::offline, "offline", u"trayOffline"},
};

bool callActive(PhoneStatus status)
{
    // Incoming and outgoing calls count from the first ring, not only once connected.
    return status == PhoneStatus::Incoming || status == PhoneStatus::Answering || status == PhoneStatus::Calling
        || status == PhoneStatus::InCall;
}

DesktopTrayEntry item(const QString &key, const QString &label, bool enabled = true)
{
    return {false, key, label, enabled, std::nullopt};
}

} // namespace

QString trayStatus(const AppLocalizations &l10n, const PhoneState &phone)
{
    if (callActive(phone.status))
        return l10n.text(u"trayCallInProgress");
    if (phone.error)
        return l10n.text(u"trayNoPbx");
    if (phone.status == PhoneStatus::Ready)
        return l10n.text(u"trayReady");
    if (phone.status == PhoneStatus::Idle)
        return l10n.text(u"trayPhoneOff");
    // What remains is neither a call, an error, ready nor idle, and is shown as connecting.
    return l10n.text(u"trayConnecting");
}

QString trayToolTip(const AppLocalizations &l10n, const PhoneState &phone)
{
    return l10n.text(u"appTitle") + QStringLiteral(", ") + trayStatus(l10n, phone);
}

std::vector<DesktopTrayEntry> desktopTrayEntries(const AppLocalizations &l10n, const AuthState &auth,
                                                 const PhoneState &phone)
{
    std::vector<DesktopTrayEntry> entries;
    // Null when signed out; the menu then shrinks to open, a divider and quit.
    const auto *signedIn = std::get_if<AuthSignedIn>(&auth);
    if (signedIn) {
        const MobileIdentity &identity = signedIn->identity;
        const QString number = formatPhoneNumber(identity.primaryNumber);
        QString who = number;
        // Without a person or with an empty name the number stands alone, with no leading comma.
        if (identity.person && !identity.person->displayName.isEmpty())
            who = identity.person->displayName + QStringLiteral(", ") + number;
        entries.push_back(item(QStringLiteral("who"), who, false));
        entries.push_back(item(QStringLiteral("status"), trayStatus(l10n, phone), false));
        if (identity.person) {
            entries.push_back(DesktopTrayEntry::divider());
            for (const AvailabilityRow &row : availabilityRows) {
                // The row "onBreak" gets the key "availability:onBreak"; the tick is on the row
                // equal to the person's availability.
                entries.push_back({false, trayAvailabilityPrefix + QLatin1String(row.name), l10n.text(row.label), true,
                                   identity.person->availability == row.availability});
            }
        }
        entries.push_back(DesktopTrayEntry::divider());
        // Dialling is already offered while connecting, but not during a call.
        const bool canDial = phone.status == PhoneStatus::Ready || phone.status == PhoneStatus::Connecting;
        entries.push_back(item(QStringLiteral("dial"), l10n.text(u"trayDial"), canDial));
    }
    entries.push_back(item(QStringLiteral("open"), l10n.text(u"trayOpen")));
    if (signedIn)
        entries.push_back(item(QStringLiteral("settings"), l10n.text(u"traySettings")));
    entries.push_back(DesktopTrayEntry::divider());
    entries.push_back(item(QStringLiteral("quit"), l10n.text(u"trayQuit")));
    return entries;
}

std::optional<EmployeeAvailability> trayAvailabilityOf(const QString &key)
{
    if (!key.startsWith(trayAvailabilityPrefix))
        return std::nullopt;
    // A view into the key, not a copy: "availability:offline" leaves "offline", found in the third
    // row. An unknown name such as "availability:away" gives none.
    const QStringView name = QStringView(key).mid(trayAvailabilityPrefix.size());
    for (const AvailabilityRow &row : availabilityRows) {
        if (name == QLatin1String(row.name))
            return row.availability;
    }
    return std::nullopt;
}

} // namespace vq
