#pragma once
// The rules of the phone's own contacts segment (iOS and Android; never offered on the desktop): the
// entries built from the address book (each phone with its dialable number, repeats dropped), the
// search by name or by the digits typed, the texts of a row, and a call to a customer resolved through
// the PBX.

#include "features/contacts/device_contacts.h"
#include "features/contacts/outbound_calling.h"

namespace vq {

class AppLocalizations;

struct PhoneContactChoice {
    DevicePhone phone;
    QString dialable;
};

struct PhoneContactEntry {
    DeviceContact contact;
    QList<PhoneContactChoice> choices;
};

// In the gateway's order; contacts left without a dialable number are dropped.
QList<PhoneContactEntry> phoneContactEntries(const QList<DeviceContact> &contacts);
// query: trimmed and lower-cased. Its digits, when it has any, also match the dialable numbers.
QList<PhoneContactEntry> matchingPhoneContacts(const QList<PhoneContactEntry> &entries, const QString &query);
// The phone's own label, else its kind's ("Mobile", "Work", "Home", "Other").
QString phoneLabel(const AppLocalizations &l10n, const DevicePhone &phone);
// One choice: its label and formatted number; several: their count ("2 numbers").
QString phoneContactSubtitle(const AppLocalizations &l10n, const PhoneContactEntry &entry);
// What to do to call that dialable number: the PBX's answer, or the fallback when it cannot be asked.
Task<OutboundStep> customerCallStep(OutboundDialResolver resolver, const AppLocalizations &l10n, QString dialable);

} // namespace vq
