#include "features/contacts/phone_contacts.h"

#include "app/text/phone_number_format.h"
#include "l10n/app_localizations.h"

namespace vq {

QList<PhoneContactEntry> phoneContactEntries(const QList<DeviceContact> &contacts)
{
    QList<PhoneContactEntry> out;
    for (const DeviceContact &contact : contacts) {
        PhoneContactEntry entry{contact, {}};
        QStringList taken;
        for (const DevicePhone &phone : contact.phones) {
            const std::optional<QString> dialable = dialableNumber(phone.number);
            if (!dialable || taken.contains(*dialable))
                continue;
            taken.append(*dialable);
            entry.choices.append({phone, *dialable});
        }
        if (!entry.choices.isEmpty())
            out.append(entry);
    }
    return out;
}

QList<PhoneContactEntry> matchingPhoneContacts(const QList<PhoneContactEntry> &entries, const QString &query)
{
    QString digits;
    for (const QChar c : query) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    QList<PhoneContactEntry> out;
    for (const PhoneContactEntry &entry : entries) {
        bool matches = entry.contact.name.toLower().contains(query);
        for (const PhoneContactChoice &choice : entry.choices)
            matches = matches || (!digits.isEmpty() && choice.dialable.contains(digits));
        if (matches)
            out.append(entry);
    }
    return out;
}

QString phoneLabel(const AppLocalizations &l10n, const DevicePhone &phone)
{
    if (phone.label)
        return *phone.label;
    switch (phone.kind) {
    case DevicePhoneKind::mobile:
        return l10n.text(u"phoneKindMobile");
    case DevicePhoneKind::work:
        return l10n.text(u"phoneKindWork");
    case DevicePhoneKind::home:
        return l10n.text(u"phoneKindHome");
    case DevicePhoneKind::other:
        break;
    }
    return l10n.text(u"phoneKindOther");
}

QString phoneContactSubtitle(const AppLocalizations &l10n, const PhoneContactEntry &entry)
{
    if (entry.choices.size() > 1)
        return l10n.phoneContactNumbers(entry.choices.size());
    const DevicePhone &phone = entry.choices.first().phone;
    return phoneLabel(l10n, phone) + QStringLiteral(", ") + formatPhoneNumber(phone.number);
}

Task<OutboundStep> customerCallStep(OutboundDialResolver resolver, const AppLocalizations &l10n, QString dialable)
{
    const std::optional<OutboundDial> answer = co_await resolveOutboundDial(std::move(resolver), std::move(dialable));
    co_return outboundStep(l10n, answer);
}

} // namespace vq
