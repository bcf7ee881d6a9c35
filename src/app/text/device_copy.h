/*
 * Pairs one language's catalogue with one kind of device and looks up the texts whose wording
 * depends on that device. Each text method hands a fixed id to get(), which passes it on with the
 * desktop flag, so callers need not spell ids themselves. An instance holds just a pointer and a
 * flag and is cheap to make for a single message, as onDevice does. It stays with the catalogue it
 * was given: after a change of language a new one is needed.
 */
#pragma once
// Texts that speak of the device the user holds: "this computer" on desktop, "this phone" on phones,
// in the active language. The arguments are inserted as given; texts that take a date, a name or names
// add the closing full stop themselves.

#include "l10n/app_localizations.h"

#include <QString>

namespace vq {

class DeviceCopy {
public:
    // Keeps the address of the catalogue, not a copy, so the catalogue must outlive this object
    // and every copy of it.
    DeviceCopy(const AppLocalizations &l10n, bool desktop)
        : m_l10n(&l10n)
        , m_desktop(desktop)
    {
    }

    bool desktop() const { return m_desktop; }
    // Never null, since the pointer is taken from a reference. Use it for texts that are the same
    // on both kinds of device.
    const AppLocalizations &l10n() const { return *m_l10n; }

    // The text of an id of the catalogue's device section, for this device.
    QString get(QStringView id, const TextArgs &args = {}) const { return m_l10n->deviceText(id, m_desktop, args); }

    // The id is a plain string that the compiler cannot check against the catalogue, so an id
    // renamed there has to be renamed here too.
    QString addressCheckNetwork() const { return get(u"addressCheckNetwork"); }
    QString chatAttachmentLost() const { return get(u"chatAttachmentLost"); }
    QString chatNotSaved() const { return get(u"chatNotSaved"); }
    QString chatVoiceDenied() const { return get(u"chatVoiceDenied"); }
    QString collabLinkCertificateChanged() const { return get(u"collabLinkCertificateChanged"); }
    QString collabLinkNoCertificate() const { return get(u"collabLinkNoCertificate"); }
    // The names arrive as one string, already joined by the caller. The choice between this and
    // the text for one name is the caller's as well; nothing here counts them.
    QString contentConfirmBothMany(const QString &names) const
    {
        return get(u"contentConfirmBothMany", {{QStringLiteral("names"), names}});
    }
    QString contentConfirmBothOne(const QString &name) const
    {
        return get(u"contentConfirmBothOne", {{QStringLiteral("name"), name}});
    }
    // The date is text that the caller has already formatted. An empty one would be inserted as it
    // is, so without a date use the undated text below, which has no placeholder to fill.
    QString contentConfirmNoneBody(const QString &date) const
    {
        return get(u"contentConfirmNoneBody", {{QStringLiteral("date"), date}});
    }
    QString contentConfirmNoneBodyUndated() const { return get(u"contentConfirmNoneBodyUndated"); }
    QString contentConfirmNoneTitle() const { return get(u"contentConfirmNoneTitle"); }
    QString contentConfirmPhoneMany(const QString &names) const
    {
        return get(u"contentConfirmPhoneMany", {{QStringLiteral("names"), names}});
    }
    QString contentConfirmPhoneOne(const QString &name) const
    {
        return get(u"contentConfirmPhoneOne", {{QStringLiteral("name"), name}});
    }
    QString contentConfirmPhoneUnnamed() const { return get(u"contentConfirmPhoneUnnamed"); }
    QString contentConfirmPortal() const { return get(u"contentConfirmPortal"); }
    QString contentHiddenUntilConfirmed() const { return get(u"contentHiddenUntilConfirmed"); }
    QString contentLimitedNotice(const QString &date) const
    {
        return get(u"contentLimitedNotice", {{QStringLiteral("date"), date}});
    }
    QString contentLimitedNoticeBody() const { return get(u"contentLimitedNoticeBody"); }
    QString contentLimitedNoticeUndated() const { return get(u"contentLimitedNoticeUndated"); }
    QString deviceDisconnectError() const { return get(u"deviceDisconnectError"); }
    QString deviceTrustForbidden() const { return get(u"deviceTrustForbidden"); }
    QString devicesError() const { return get(u"devicesError"); }
    // Also the text pbxLinkMessage gives for an insecure address, so its wording has to suit both
    // places.
    QString errorInsecureCalls() const { return get(u"errorInsecureCalls"); }
    QString errorMicrophone() const { return get(u"errorMicrophone"); }
    QString filesCannotOpen() const { return get(u"filesCannotOpen"); }
    QString filesEmptyBody() const { return get(u"filesEmptyBody"); }
    QString filesFolderHoldsOlder() const { return get(u"filesFolderHoldsOlder"); }
    QString filesLocalFileMissing() const { return get(u"filesLocalFileMissing"); }
    QString filesPickerFailed() const { return get(u"filesPickerFailed"); }
    QString historyConnectingNote() const { return get(u"historyConnectingNote"); }
    QString languageSystem() const { return get(u"languageSystem"); }
    QString linkCertificateAskAdmin() const { return get(u"linkCertificateAskAdmin"); }
    QString linkCertificateChanged() const { return get(u"linkCertificateChanged"); }
    QString linkCertificateChangedBody() const { return get(u"linkCertificateChangedBody"); }
    // Shared by apiErrorMessage and pbxLinkMessage: a change of wording shows in both.
    QString linkCertificateRejected() const { return get(u"linkCertificateRejected"); }
    QString linkGatewayCertificateRejected() const { return get(u"linkGatewayCertificateRejected"); }
    QString linkHttpsBody() const { return get(u"linkHttpsBody"); }
    QString linkHttpsUnreachable() const { return get(u"linkHttpsUnreachable"); }
    QString linkInsecureTransport() const { return get(u"linkInsecureTransport"); }
    QString linkNoCertificate() const { return get(u"linkNoCertificate"); }
    QString loginFirstUseTrust() const { return get(u"loginFirstUseTrust"); }
    QString noticeFirstUseTrust() const { return get(u"noticeFirstUseTrust"); }
    QString offlineBody() const { return get(u"offlineBody"); }
    // Stands for a used code as well as an expired one, since pairingLinkErrorMessage sends both
    // here.
    QString pairLinkExpired() const { return get(u"pairLinkExpired"); }
    // Arguments are matched by key, so a translation may put them in either order. Both are
    // QString, so swapping them at a call still compiles but turns the sentence round.
    QString pairLinkReplaces(const QString &current, const QString &next) const
    {
        return get(u"pairLinkReplaces", {{QStringLiteral("current"), current}, {QStringLiteral("next"), next}});
    }
    QString sessionEnded() const { return get(u"sessionEnded"); }
    QString threadGone() const { return get(u"threadGone"); }

private:
    // A pointer rather than a reference, which keeps the class assignable.
    const AppLocalizations *m_l10n;
    bool m_desktop;
};

} // namespace vq
