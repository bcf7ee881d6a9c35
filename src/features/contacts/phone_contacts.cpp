/*
 * Drives the view of the phone's own contacts, from the permission to the placed call. Once
 * setInputs() has run, check() or request() stores the access; a granted access makes
 * watchContacts() take the list, and each change of that list rebuilds m_entries. shows(),
 * intro(), list() and choices() compute their answers from this state on every read, and changed
 * tells the view to read again. A call goes through place(), where the PBX's answer decides
 * between dialing, offering the handset and showing a message.
 */
#include "features/contacts/phone_contacts.h"

#include "app/text/phone_number_format.h"
#include "app/text/texts.h"
#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

// Numbers are compared within one contact by their dialable form, so "030 123-45" and "03012345"
// give a single choice carrying the first one's label. The same number under two contacts stays in
// both.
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
        // A contact without a dialable number is left out, so every entry has at least one choice;
        // phoneContactSubtitle() relies on that.
        if (!entry.choices.isEmpty())
            out.append(entry);
    }
    return out;
}

// The query must come lower-cased, since only the name is lowered here; an empty query matches
// every entry. Its digits are also searched in the dialable numbers, so "030-12" finds "0301234"
// by way of "03012".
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
        // The check for digits is needed because contains() is true for an empty text: a query of
        // letters alone would otherwise match every entry.
        for (const PhoneContactChoice &choice : entry.choices)
            matches = matches || (!digits.isEmpty() && choice.dialable.contains(digits));
        if (matches)
            out.append(entry);
    }
    return out;
}

QString phoneLabel(const AppLocalizations &l10n, const DevicePhone &phone)
{
    // The user's own label wins over the kind.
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

// The entry must hold at least one choice, as first() needs an element. The count covers distinct
// dialable numbers, not all the numbers stored with the contact.
QString phoneContactSubtitle(const AppLocalizations &l10n, const PhoneContactEntry &entry)
{
    if (entry.choices.size() > 1)
        return l10n.phoneContactNumbers(entry.choices.size());
    const DevicePhone &phone = entry.choices.first().phone;
    return phoneLabel(l10n, phone) + QStringLiteral(", ") + formatPhoneNumber(phone.number);
}

// A failed request does not surface here as an exception: resolveOutboundDial() turns it into an
// answer or none, and none becomes a message step.
Task<OutboundStep> customerCallStep(OutboundDialResolver resolver, const AppLocalizations &l10n, QString dialable)
{
    const std::optional<OutboundDial> answer = co_await resolveOutboundDial(std::move(resolver), std::move(dialable));
    co_return outboundStep(l10n, answer);
}

// -- the segment's model ------------------------------------------------------------------------------

PhoneContactsModel::PhoneContactsModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

PhoneContactsModel::Inputs PhoneContactsModel::inputsOf(Scope &scope)
{
    // The contact list is passed as a function and not watched at once, because creating it
    // already loads the address book; that has to wait until access is granted. The function
    // refers to the scope, which must still exist when it is called.
    return Inputs{
        scope.read(deviceContactsGatewayProvider),
        [&scope] { return scope.watch(deviceContactsProvider); },
        scope.watch(outboundCallingProvider),
        scope.read(outboundDialResolverProvider),
        scope.read(phoneControllerProvider),
        scope.read(appForegroundProvider),
        scope.read(textsProvider),
    };
}

void PhoneContactsModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Inputs that were already set stay in place, and without a QML engine the model remains
    // without inputs.
    if (!engine || m_in)
        return;
    setInputs(inputsOf(Scope::of(*engine)));
}

// Call this once: the connections made here belong to the given inputs, and another call would add
// a second set.
void PhoneContactsModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(m_in->outbound.get(), &OutboundCallingAvailability::changed, this, &PhoneContactsModel::changed);
    connect(&m_in->phone, &PhoneController::stateChanged, this, &PhoneContactsModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &PhoneContactsModel::changed);
    // The user may have changed the permission in the system settings while the application was
    // away, so each return to the foreground checks again.
    connect(&m_in->foreground, &ObservableBase::changed, this, [this] {
        if (m_in->foreground.value())
            runDetached(check(), "Checking the access to the phone's contacts");
    });
    runDetached(check(), "Checking the access to the phone's contacts");
}

// Needs the inputs to be set, so callers test m_in first or run only after setInputs().
const AppLocalizations &PhoneContactsModel::l10n() const { return m_in->texts.l10n()->l10n(); }

// Only the text is stored; list() filters the entries the next time it is read.
void PhoneContactsModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

namespace {

bool granted(DeviceContactsAccess access)
{
    return access == DeviceContactsAccess::allowed || access == DeviceContactsAccess::limited;
}

} // namespace

Task<> PhoneContactsModel::check()
{
    // Taken before the wait, so that request() can supersede a check that is still running when
    // the user's answer arrives.
    const RequestTicket checking = m_checks.next();
    // The coroutine holds its own share of the gateway for as long as it is suspended.
    const std::shared_ptr<DeviceContactsGateway> gateway = m_in->gateway;
    DeviceContactsAccess access = DeviceContactsAccess::denied;
    try {
        access = co_await checking(gateway->check());
    } catch (const std::exception &) {
        // A check that fails counts as refused.
    }
    // Contacts added or shared while the application was away appear on a later check.
    const bool answeredBefore = m_access.has_value();
    // The earlier state was noted just above, before this overwrites it. The first check needs no
    // reload, since a newly created list loads itself; later checks refresh a list that is already
    // there.
    m_access = access;
    if (granted(access))
        watchContacts(answeredBefore);
    Q_EMIT changed();
}

// While one prompt is open, further requests are ignored.
void PhoneContactsModel::ask()
{
    if (!m_in || m_asking)
        return;
    runDetached(request(), "Asking for the phone's contacts");
}

Task<> PhoneContactsModel::request()
{
    // Announced before the wait, so intro() can report "asking" while the prompt is open.
    m_asking = true;
    Q_EMIT changed();
    const std::shared_ptr<DeviceContactsGateway> gateway = m_in->gateway;
    DeviceContactsAccess access = DeviceContactsAccess::denied;
    try {
        access = co_await m_tasks(gateway->request());
    } catch (const std::exception &) {
        // A prompt that fails counts as refused.
    }
    // The answer is newer than any check still running.
    m_checks.supersede();
    m_asking = false;
    m_access = access;
    // No reload is asked for: a list created now loads by itself, and one already held is kept as
    // it is.
    if (granted(access))
        watchContacts(false);
    Q_EMIT changed();
}

// The list is taken on the first granted access and then kept, even if access is withdrawn later;
// shows() then leads back to the intro. The reload flag matters only for a list already held.
void PhoneContactsModel::watchContacts(bool reload)
{
    if (m_contacts) {
        if (reload)
            m_contacts->reload();
        return;
    }
    m_contacts = m_in->contacts();
    connect(m_contacts.get(), &DirectoryList::changed, this, &PhoneContactsModel::contactsChanged);
    // The provider may hand over a list that has finished loading and will not signal again soon,
    // so its present state is taken at once.
    contactsChanged();
}

void PhoneContactsModel::contactsChanged()
{
    const std::optional<QList<DeviceContact>> &contacts = m_contacts->state().value;
    // The entries are empty both before the first load and when no contact has a dialable number;
    // list() tells the two apart by the state's value.
    m_entries = contacts ? phoneContactEntries(*contacts) : QList<PhoneContactEntry>{};
    Q_EMIT changed();
}

void PhoneContactsModel::openSettings()
{
    if (m_in)
        runDetached(m_in->gateway->openSettings(), "Opening the app's settings");
}

void PhoneContactsModel::retry()
{
    if (m_contacts)
        m_contacts->reload();
}

QString PhoneContactsModel::shows() const
{
    if (!m_access)
        return QStringLiteral("waiting");
    return granted(*m_access) ? QStringLiteral("list") : QStringLiteral("intro");
}

// Empty unless the access is known and not granted. A user who was never asked gets an empty
// notice, and blocked access turns the button from asking into opening the settings.
QVariantMap PhoneContactsModel::intro() const
{
    if (!m_in || !m_access || granted(*m_access))
        return {};
    const AppLocalizations &texts = l10n();
    const bool blocked = *m_access == DeviceContactsAccess::blocked;
    QString notice;
    if (blocked)
        notice = texts.text(u"phoneContactsBlocked");
    else if (*m_access == DeviceContactsAccess::denied)
        notice = texts.text(u"phoneContactsDenied");
    return QVariantMap{
        {QStringLiteral("header"), texts.text(u"phoneContactsHeader")},
        {QStringLiteral("lead"), texts.text(u"phoneContactsLead")},
        {QStringLiteral("facts"),
         QStringList{texts.text(u"phoneContactsFactCompanyNumber"), texts.text(u"phoneContactsFactStays")}},
        {QStringLiteral("notice"), notice},
        {QStringLiteral("button"),
         blocked ? texts.text(u"phoneContactsOpenSettings") : texts.text(u"phoneContactsShow")},
        {QStringLiteral("opensSettings"), blocked},
        {QStringLiteral("asking"), m_asking},
    };
}

bool PhoneContactsModel::canCall() const
{
    // While the availability is still being read it has no value, which counts as no.
    return m_in && m_in->outbound->available().value_or(false) && m_in->phone.canDial();
}

QVariantMap PhoneContactsModel::list() const
{
    QVariantMap out;
    if (!m_in || !m_contacts)
        return QVariantMap{{QStringLiteral("shows"), QStringLiteral("loading")}};
    const AppLocalizations &texts = l10n();
    const DeviceContactsState &state = m_contacts->state();
    // Only a list that never loaded shows loading or failed. After a failed reload the earlier
    // value is still there, so its rows stay visible.
    if (!state.value) {
        out.insert(QStringLiteral("shows"), state.failed ? QStringLiteral("failed") : QStringLiteral("loading"));
        if (state.failed)
            out.insert(QStringLiteral("failure"), texts.text(u"phoneContactsLoadFailed"));
        return out;
    }
    const bool limited = m_access == DeviceContactsAccess::limited;
    // With limited access an empty list still goes on to the rows, because the hint and the
    // settings label added below let the user share more contacts.
    if (m_entries.isEmpty() && !limited) {
        out.insert(QStringLiteral("shows"), QStringLiteral("empty"));
        out.insert(QStringLiteral("emptyTitle"), texts.text(u"phoneContactsEmptyTitle"));
        out.insert(QStringLiteral("emptyBody"), texts.text(u"phoneContactsEmptyBody"));
        return out;
    }
    out.insert(QStringLiteral("shows"), QStringLiteral("rows"));
    if (!m_in->outbound->available().value_or(false))
        out.insert(QStringLiteral("callingOff"),
                   QVariantMap{{QStringLiteral("title"), texts.text(u"phoneContactsCallingOffTitle")},
                               {QStringLiteral("body"), texts.text(u"phoneContactsCallingOffBody")}});
    if (limited) {
        out.insert(QStringLiteral("limited"), texts.text(u"phoneContactsLimited"));
        out.insert(QStringLiteral("settingsLabel"), texts.text(u"phoneContactsOpenSettings"));
    }
    const QList<PhoneContactEntry> shown = matchingPhoneContacts(m_entries, m_query);
    // No entries at all can reach this point only with limited access and gets the empty text;
    // otherwise the search had no hits.
    if (shown.isEmpty())
        out.insert(QStringLiteral("banner"),
                   m_entries.isEmpty() ? texts.text(u"phoneContactsEmptyBody") : texts.text(u"contactsNoResults"));
    QVariantList rows;
    for (const PhoneContactEntry &shownEntry : shown) {
        const QString &name = shownEntry.contact.name;
        rows.append(QVariantMap{
            {QStringLiteral("id"), shownEntry.contact.id},
            {QStringLiteral("name"), name},
            {QStringLiteral("detail"), phoneContactSubtitle(texts, shownEntry)},
            {QStringLiteral("callLabel"), texts.text(u"contactsCall", {{QStringLiteral("name"), name}})},
        });
    }
    out.insert(QStringLiteral("rows"), rows);
    return out;
}

// The pointer leads into m_entries and is valid only until contactsChanged() rebuilds it, so it
// must not be kept across a wait. With equal ids the first entry is returned.
const PhoneContactEntry *PhoneContactsModel::entry(const QString &id) const
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&id](const PhoneContactEntry &e) { return e.contact.id == id; });
    return found == m_entries.cend() ? nullptr : &*found;
}

QVariantList PhoneContactsModel::choices(const QString &id) const
{
    const PhoneContactEntry *found = m_in ? entry(id) : nullptr;
    // A contact with a single number needs no choice: the empty answer means call() can be used
    // without a number.
    if (!found || found->choices.size() < 2)
        return {};
    QVariantList out;
    for (const PhoneContactChoice &choice : found->choices) {
        out.append(QVariantMap{
            {QStringLiteral("value"), choice.dialable},
            {QStringLiteral("label"),
             phoneLabel(l10n(), choice.phone) + QStringLiteral(", ") + formatPhoneNumber(choice.phone.number)},
            {QStringLiteral("icon"), QStringLiteral("phone")},
        });
    }
    return out;
}

void PhoneContactsModel::call(const QString &id, const QString &dialable)
{
    // The row's button is enabled only while customer calls can be placed; after the PBX's answer,
    // telephony decides whether the call starts.
    const PhoneContactEntry *found = m_in ? entry(id) : nullptr;
    if (!found)
        return;
    QString number = dialable;
    // An empty number stands for the contact's only one. With two or more the call is dropped,
    // since the user has to pick from choices() first.
    if (number.isEmpty()) {
        if (found->choices.size() != 1)
            return;
        number = found->choices.first().dialable;
    }
    // The values are passed as copies, because the found entry may be replaced while place() waits
    // for the PBX.
    runDetached(place(id, number, found->contact.name), "Calling a customer");
}

Task<> PhoneContactsModel::place(QString id, QString dialable, QString name)
{
    const OutboundStep step = co_await m_tasks(customerCallStep(m_in->resolver, l10n(), dialable));
    switch (step.kind) {
    case OutboundStep::call:
        // The text dialed is the string from the PBX's answer, not the contact's number; the name
        // goes along with it. The call runs as its own task, so place() ends without waiting for
        // it.
        runDetached(m_in->phone.call(step.text, name), "Calling a customer");
        break;
    case OutboundStep::handset: {
        const AppLocalizations &texts = l10n();
        // The id is sent along so that the view can pass it to openCard() if the user accepts the
        // offer.
        Q_EMIT handsetOffered(id, texts.text(u"handsetOfferTitle", {{QStringLiteral("number"), dialable}}),
                              texts.text(u"handsetOfferBody"), texts.text(u"handsetOfferOpenCard"), texts.cancel());
        break;
    }
    case OutboundStep::message:
        Q_EMIT message(step.text);
        break;
    }
}

void PhoneContactsModel::openCard(const QString &id)
{
    if (m_in)
        runDetached(showCard(id), "Opening a contact card");
}

Task<> PhoneContactsModel::showCard(QString id)
{
    const std::shared_ptr<DeviceContactsGateway> gateway = m_in->gateway;
    bool failed = false;
    try {
        co_await m_tasks(gateway->showContact(std::move(id)));
    } catch (const std::exception &) {
        // The failure is only noted here and reported after the handler; a card that opens gives
        // no message.
        failed = true;
    }
    if (failed)
        Q_EMIT message(l10n().text(u"phoneContactsCardFailed"));
}

} // namespace vq
