/*
 * Turns error codes, link failures, store messages and counts into texts of the catalogue passed
 * in. Nothing is remembered between calls. The functions for errors look for a known cause first
 * and end in a general text, so an unknown code still gives the user something to read. Texts that
 * speak of the device go through onDevice, the others straight to the catalogue. The order of the
 * tests matters wherever two of them can apply to the same error.
 */
#include "messages.h"

#include "core/api_exception.h"
#include "core/pbx_link.h"

#include <QStringList>

namespace vq {

// The result points to l10n, so it must not be kept longer than the catalogue lives.
DeviceCopy onDevice(const AppLocalizations &l10n, const PlatformCapabilities &platform)
{
    return DeviceCopy(l10n, platform.isDesktop());
}

QString apiErrorMessage(const AppLocalizations &l10n, const ApiException &error, const PlatformCapabilities &platform)
{
    const QString &code = error.code();
    // Tested before the status: a rejected certificate reported with status 0 would otherwise read
    // as an unreachable PBX.
    if (code == ApiException::certificateRejected)
        return onDevice(l10n, platform).linkCertificateRejected();
    // From here on status 0 outweighs the code, so the codes below count only with another status.
    if (error.statusCode() == 0)
        return pbxUnreachableMessage(l10n, platform);
    if (code == u"MOBILE_PAIRING_CODE_INVALID")
        return l10n.text(u"apiPairingCodeInvalid");
    if (code == u"MOBILE_PAIRING_CODE_EXPIRED")
        return l10n.text(u"apiPairingCodeExpired");
    if (code == u"MOBILE_PAIRING_CODE_USED")
        return l10n.text(u"apiPairingCodeUsed");
    if (code == u"MOBILE_INVALID_CREDENTIALS")
        return l10n.text(u"apiInvalidCredentials");
    if (code == u"MOBILE_ACCESS_DISABLED")
        return l10n.text(u"apiAccessDisabled");
    if (code == u"MOBILE_INSECURE_TRANSPORT")
        return onDevice(l10n, platform).linkInsecureTransport();
    // Comes after the codes, so a 429 with a known code keeps that code's more exact text and
    // other 429s get this one.
    if (error.statusCode() == 429)
        return l10n.text(u"apiTooManyAttempts");
    return l10n.text(u"apiSomethingWentWrong");
}

QString pairingLinkErrorMessage(const AppLocalizations &l10n, const ApiException &error,
                                const PlatformCapabilities &platform)
{
    // Has to come before the general function, which has separate texts for these two codes; for a
    // link both get the same one.
    if (error.code() == u"MOBILE_PAIRING_CODE_EXPIRED" || error.code() == u"MOBILE_PAIRING_CODE_USED")
        return onDevice(l10n, platform).pairLinkExpired();
    return apiErrorMessage(l10n, error, platform);
}

QString pbxUnreachableMessage(const AppLocalizations &l10n, const PlatformCapabilities &platform)
{
    // Fetched by id because DeviceCopy has no named method for this text.
    return onDevice(l10n, platform).get(u"pbxUnreachable");
}

QString pbxLinkMessage(const AppLocalizations &l10n, PbxLinkFailure failure, const PlatformCapabilities &platform)
{
    const DeviceCopy device = onDevice(l10n, platform);
    // No default case, so that a compiler can warn when a new failure is not handled. The return
    // after the switch covers a value outside the enumerators.
    switch (failure) {
    case PbxLinkFailure::unreachable:
        return pbxUnreachableMessage(l10n, platform);
    case PbxLinkFailure::noCertificate:
        return device.linkNoCertificate();
    case PbxLinkFailure::certificateChanged:
        return device.linkCertificateChanged();
    case PbxLinkFailure::certificateRejected:
        return device.linkCertificateRejected();
    case PbxLinkFailure::httpsUnreachable:
        return device.linkHttpsUnreachable();
    case PbxLinkFailure::insecureAddress:
        return device.errorInsecureCalls();
    case PbxLinkFailure::gatewayCertificateRejected:
        return device.linkGatewayCertificateRejected();
    }
    return pbxUnreachableMessage(l10n, platform);
}

// Groups the text in fours: "a1b2c3d4e5" becomes "A1B2 C3D4 E5". The last group may be shorter,
// and empty text stays empty. Separators already in the text are not removed and would count as
// characters.
QString formatFingerprint(const QString &text)
{
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += 4)
        pieces << text.mid(at, 4).toUpper();
    return pieces.join(u' ');
}

QString chatErrorMessage(const AppLocalizations &l10n, const ApiException &error)
{
    // With status 0 the code is not looked at.
    if (error.statusCode() == 0)
        return l10n.text(u"chatErrorNoConnection");
    static const std::pair<QStringView, QStringView> texts[] = {
        {u"COLLABORATION_DISABLED", u"chatErrorCollaborationDisabled"},
        {u"COLLABORATION_NO_ACTOR", u"chatErrorCollaborationNoActor"},
        {u"COLLABORATION_NOT_FOUND", u"chatErrorCollaborationNotFound"},
        {u"COLLABORATION_FORBIDDEN", u"chatErrorCollaborationForbidden"},
        {u"COLLABORATION_CONFLICT", u"chatErrorCollaborationConflict"},
        {u"CHAT_MESSAGE_TOO_LONG", u"chatErrorMessageTooLong"},
        {u"CHAT_GROUP_CREATION_RESTRICTED", u"chatErrorGroupCreationRestricted"},
        {u"CHAT_GROUP_TOO_LARGE", u"chatErrorGroupTooLarge"},
        {u"CHAT_EDIT_WINDOW_CLOSED", u"chatErrorEditWindowClosed"},
        {u"CHAT_NOT_AUTHOR", u"chatErrorNotAuthor"},
        {u"CHAT_READ_ONLY", u"chatErrorReadOnly"},
    };
    for (const auto &[code, id] : texts) {
        // Whole codes are compared, case included, so the order of this table does not matter,
        // unlike that in secureStoreReason.
        if (error.code() == code)
            return l10n.text(id);
    }
    return l10n.text(u"chatErrorFallback");
}

QString chatMissedCallsLabel(const AppLocalizations &l10n, qint64 calls)
{
    // One call has a text of its own, without a number. A zero would take the counted text, but
    // chatUnreadLabel asks only for counts above zero.
    if (calls == 1)
        return l10n.text(u"chatCallMissed");
    return l10n.chatCallMissedCount(calls);
}

QString secureStoreReason(const AppLocalizations &l10n, const QString &storeMessage)
{
    // The words of the stores the application uses: the Secret Service (libsecret, gnome-keyring,
    // KWallet's bridge) through qtkeychain, and Windows' Credential Manager.
    static const std::pair<QStringView, QStringView> reasons[] = {
        {u"d-bus", u"storeReasonMissing"},
        {u"dbus", u"storeReasonMissing"},
        {u"no keychain service", u"storeReasonMissing"},
        {u"was not provided by any", u"storeReasonMissing"},
        {u"locked", u"storeReasonLocked"},
        {u"collection", u"storeReasonNoCollection"},
        {u"no such keyring", u"storeReasonNoCollection"},
        {u"denied", u"storeReasonDenied"},
        {u"dismissed", u"storeReasonDenied"},
        {u"cancel", u"storeReasonDenied"},
        {u"exceeds maximum size", u"storeReasonTooLong"},
        {u"too long", u"storeReasonTooLong"},
    };
    // Trimmed so that a message of nothing but spaces counts as empty below.
    const QString said = storeMessage.trimmed();
    // The first entry found anywhere in the message wins, so the order of the table is part of the
    // rule: "Collection is locked" gives the locked reason because "locked" stands before
    // "collection". Put a new, more specific phrase above the general words it may appear with.
    for (const auto &[words, id] : reasons) {
        if (said.contains(words, Qt::CaseInsensitive))
            return l10n.text(id);
    }
    // Tells a store that said nothing from one whose words are not in the table. The store's own
    // message is not part of the result.
    return l10n.text(said.isEmpty() ? u"storeReasonUnknown" : u"storeReasonOther");
}

// Leaves out a part whose count is zero, so two zeros give an empty string. For 3 messages and 1
// call, the plural text for 3 and the single-call text are joined by a comma.
QString chatUnreadLabel(const AppLocalizations &l10n, qint64 messages, qint64 calls)
{
    QStringList parts;
    if (messages > 0)
        parts << l10n.plural(u"chatUnreadMessages", messages);
    if (calls > 0)
        parts << chatMissedCallsLabel(l10n, calls);
    return parts.join(QLatin1String(", "));
}

} // namespace vq
