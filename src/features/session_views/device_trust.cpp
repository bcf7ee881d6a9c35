/*
 * Chooses and fills the texts about paired devices from the values handed in, keeping no state.
 * Moments go in as finished text, such as formatPairingMoment() returns, and where one is missing
 * an undated text is chosen. The other choices turn on how a device can be confirmed, on an
 * error's code or on the banner's size.
 */
#include "features/session_views/device_trust.h"

#include "app/text/messages.h"
#include "app/text/text_formats.h"
#include "core/api_exception.h"

namespace vq {

namespace {

QString names(const PairedDevice &device) { return device.confirmingPhones.join(QStringLiteral(", ")); }

} // namespace

ContentLimitCopy contentLimitCopy(const DeviceCopy &copy, const PairedDevice &device,
                                  const std::optional<QString> &when)
{
    ContentLimitCopy out;
    out.title = when ? copy.contentLimitedNotice(*when) : copy.contentLimitedNoticeUndated();
    // The count picks the sentence: one phone is named alone, while two called A and B go in as
    // "A, B".
    const qsizetype count = device.confirmingPhones.size();
    // With no way of confirming given, the general body is used and the phones are left out.
    if (!device.contentConfirmation) {
        out.body = copy.contentLimitedNoticeBody();
        return out;
    }
    switch (*device.contentConfirmation) {
    case ContentConfirmation::phoneOrPortal:
        // Without a phone to name, this case falls back to the general body, whereas the phone
        // case below has its own unnamed text.
        if (count == 0)
            out.body = copy.contentLimitedNoticeBody();
        else if (count == 1)
            out.body = copy.contentConfirmBothOne(device.confirmingPhones.first());
        else
            out.body = copy.contentConfirmBothMany(names(device));
        break;
    case ContentConfirmation::phone:
        if (count == 0)
            out.body = copy.contentConfirmPhoneUnnamed();
        else if (count == 1)
            out.body = copy.contentConfirmPhoneOne(device.confirmingPhones.first());
        else
            out.body = copy.contentConfirmPhoneMany(names(device));
        break;
    case ContentConfirmation::portal:
        out.body = copy.contentConfirmPortal();
        break;
    case ContentConfirmation::none:
        // Replaces the title set at the top, so both title and body say that no confirmation is
        // possible.
        out.title = copy.contentConfirmNoneTitle();
        out.body = when ? copy.contentConfirmNoneBody(*when) : copy.contentConfirmNoneBodyUndated();
        out.strong = true;
        break;
    }
    return out;
}

QString formatPairingMoment(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                            const QTimeZone &zone)
{
    // Both years are taken in zone. December 31, 23:30 UTC is already January 1 at UTC+1, so in
    // that new year it is written without a year.
    const QDateTime local = moment.toTimeZone(zone);
    const bool thisYear = local.date().year() == now.toTimeZone(zone).date().year();
    const QString tag = l10n.localeName();
    return formatSkeleton(tag, thisYear ? u"MMMMd" : u"yMMMMd", local) + QStringLiteral(", ")
        + formatSkeleton(tag, u"Hm", local);
}

QString deviceTrustErrorMessage(const AppLocalizations &l10n, const ApiException &error,
                                const PlatformCapabilities &platform)
{
    // Upper-casing lets a code match in whatever case it arrives; codes not listed here get the
    // general API wording.
    const QString code = error.code().toUpper();
    if (code == QLatin1String("MOBILE_DEVICE_CONFIRMATION_FORBIDDEN"))
        return onDevice(l10n, platform).deviceTrustForbidden();
    if (code == QLatin1String("MOBILE_DEVICE_NOT_FOUND"))
        return l10n.text(u"deviceNotFound");
    return apiErrorMessage(l10n, error, platform);
}

QString pendingBannerTitle(const AppLocalizations &l10n, const PairedDevice &device, const QString &number,
                           bool compact)
{
    // The number is mentioned only in the full banner and only when there is one; otherwise the
    // device's name identifies it.
    if (compact || number.isEmpty())
        return l10n.text(u"pendingWaiting", {{QStringLiteral("name"), device.name}});
    return l10n.text(u"pendingNewOnNumber", {{QStringLiteral("number"), number}});
}

QString pendingBannerText(const AppLocalizations &l10n, const PairedDevice &device, const std::optional<QString> &when,
                          bool compact)
{
    // A missing moment becomes an empty argument, and the tests of when below then pick the key
    // without "Added".
    const TextArgs args{{QStringLiteral("name"), device.name}, {QStringLiteral("moment"), when.value_or(QString())}};
    if (compact)
        return l10n.text(when ? u"pendingCompactAdded" : u"pendingCompact", args);
    return l10n.text(when ? u"pendingBodyAdded" : u"pendingBody", args);
}

QString deviceStatusLine(const AppLocalizations &l10n, const PairedDevice &device, const QString &lastSeen)
{
    // Tested first, so this device reads as active even when its content access is limited;
    // lastSeen is then ignored.
    if (device.current)
        return l10n.text(u"deviceActiveNow", {{QStringLiteral("version"), device.appVersion}});
    const TextArgs args{{QStringLiteral("moment"), lastSeen}};
    if (device.contentAccess == ContentAccess::limited)
        return l10n.text(u"deviceLimitedSeen", args);
    return l10n.text(u"deviceFullSeen", args);
}

} // namespace vq
