/*
 * Reads the address book of the phone and publishes it as a list sorted by name. A gateway
 * separates the list from the platform: deviceContactsGatewayFor() picks the native one on a phone
 * that has an AddressBook, and otherwise one that reports blocked and returns no contacts.
 * DeviceContactsList loads on construction and on each reload(), and keeps the previous contacts
 * in its state until new ones arrive. It does not ask for permission itself; the gateway's check()
 * and request() are separate calls.
 */
#include "features/contacts/device_contacts.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"

#include <algorithm>

namespace vq {

DeviceContactsAccess accessOf(AddressBook::Permission permission)
{
    // There is no default case, so a compiler can warn when a permission is added without a
    // mapping. Whatever leaves the switch by break counts as blocked.
    switch (permission) {
    case AddressBook::Permission::granted:
        return DeviceContactsAccess::allowed;
    case AddressBook::Permission::limited:
        return DeviceContactsAccess::limited;
    case AddressBook::Permission::notDetermined:
        return DeviceContactsAccess::notAsked;
    case AddressBook::Permission::denied:
        return DeviceContactsAccess::denied;
    case AddressBook::Permission::permanentlyDenied:
    case AddressBook::Permission::restricted:
        break;
    }
    return DeviceContactsAccess::blocked;
}

namespace {

DevicePhone phoneOf(const AddressBook::Phone &phone)
{
    DevicePhone out{phone.number, DevicePhoneKind::other, std::nullopt};
    // A custom label keeps the kind "other" and carries its own text, with the wrapper around it
    // removed: "_$!<Assistant>!$_" becomes "Assistant". If only blanks remain, the label stays
    // unset.
    if (phone.custom) {
        QString label = phone.label;
        label.remove(QStringLiteral("_$!<")).remove(QStringLiteral(">!$_"));
        label = label.trimmed();
        if (!label.isEmpty())
            out.label = label;
        return out;
    }
    const QString &label = phone.label;
    // The labels must match exactly, case included. One that is not listed, such as "pager",
    // leaves the kind at other with no label text.
    if (label == u"mobile" || label == u"iPhone" || label == u"workMobile")
        out.kind = DevicePhoneKind::mobile;
    else if (label == u"work" || label == u"companyMain" || label == u"main")
        out.kind = DevicePhoneKind::work;
    else if (label == u"home")
        out.kind = DevicePhoneKind::home;
    return out;
}

} // namespace

QList<DeviceContact> deviceContactsOf(const QList<AddressBook::Contact> &book)
{
    QList<DeviceContact> out;
    for (const AddressBook::Contact &contact : book) {
        // An entry needs an id and at least one number to be listed; the test for phones also
        // makes first() below valid.
        if (!contact.id || contact.phones.isEmpty())
            continue;
        DeviceContact entry;
        entry.id = *contact.id;
        entry.name = contact.displayName.value_or(QString()).trimmed();
        // A missing name and one of blanks only both end here, so the entry is listed and sorted
        // under its first number.
        if (entry.name.isEmpty())
            entry.name = contact.phones.first().number;
        for (const AddressBook::Phone &phone : contact.phones)
            entry.phones.append(phoneOf(phone));
        out.append(entry);
    }
    // Case is ignored, and entries with equal names keep the order of the address book.
    std::stable_sort(out.begin(), out.end(), [](const DeviceContact &a, const DeviceContact &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

NativeContactsGateway::NativeContactsGateway(std::shared_ptr<AddressBook> book)
    : m_book(std::move(book))
{
}

Task<DeviceContactsAccess> NativeContactsGateway::check()
{
    // The copy lives in the coroutine's frame, so the book stays alive across the await even if
    // the gateway is destroyed meanwhile. The other methods of this class do the same.
    const std::shared_ptr<AddressBook> book = m_book;
    co_return accessOf(co_await book->permission(false));
}

Task<DeviceContactsAccess> NativeContactsGateway::request()
{
    const std::shared_ptr<AddressBook> book = m_book;
    // Differs from check() only in passing true to permission().
    co_return accessOf(co_await book->permission(true));
}

Task<QList<DeviceContact>> NativeContactsGateway::load()
{
    const std::shared_ptr<AddressBook> book = m_book;
    co_return deviceContactsOf(co_await book->contacts());
}

Task<> NativeContactsGateway::showContact(QString id)
{
    const std::shared_ptr<AddressBook> book = m_book;
    co_await book->openCard(std::move(id));
}

Task<> NativeContactsGateway::openSettings()
{
    const std::shared_ptr<AddressBook> book = m_book;
    co_await book->openAppSettings();
}

Task<DeviceContactsAccess> UnavailableDeviceContacts::check() { co_return DeviceContactsAccess::blocked; }
Task<DeviceContactsAccess> UnavailableDeviceContacts::request() { co_return DeviceContactsAccess::blocked; }
Task<QList<DeviceContact>> UnavailableDeviceContacts::load() { co_return QList<DeviceContact>{}; }
Task<> UnavailableDeviceContacts::showContact(QString) { co_return; }
Task<> UnavailableDeviceContacts::openSettings() { co_return; }

// Holds a null book by default, and with that deviceContactsGatewayFor() chooses the unavailable
// gateway even on a phone.
const Provider<std::shared_ptr<AddressBook>> addressBookProvider{
    "addressBookProvider", [](Scope &) { return std::make_shared<std::shared_ptr<AddressBook>>(); }};

std::shared_ptr<DeviceContactsGateway> deviceContactsGatewayFor(const PlatformCapabilities &platform,
                                                                std::shared_ptr<AddressBook> book)
{
    if (platform.isPhone() && book)
        return std::make_shared<NativeContactsGateway>(std::move(book));
    return std::make_shared<UnavailableDeviceContacts>();
}

const Provider<std::shared_ptr<DeviceContactsGateway>> deviceContactsGatewayProvider{
    "deviceContactsGatewayProvider", [](Scope &scope) {
        return std::make_shared<std::shared_ptr<DeviceContactsGateway>>(
            deviceContactsGatewayFor(scope.read(platformCapabilitiesProvider), scope.read(addressBookProvider)));
    }};

DeviceContactsList::DeviceContactsList(std::shared_ptr<DeviceContactsGateway> gateway)
    : m_gateway(std::move(gateway))
{
    VQ_ASSERT_UI_THREAD();
    // Nothing can be connected yet, so a change announced during construction reaches nobody; a
    // user of the list must begin with its current state.
    reload();
}

void DeviceContactsList::reload() { runDetached(load(m_loads.next()), "Loading the contacts on this phone"); }

void DeviceContactsList::publish(DeviceContactsState next)
{
    // Stored before the signal, so that a slot reading the state sees the new one.
    m_state = std::move(next);
    Q_EMIT changed();
}

Task<> DeviceContactsList::load(RequestTicket request)
{
    // The first flag marks a failed load, the second a running one. After 40 contacts were read, a
    // reload that fails goes from {40, false, true} to {40, true, false}, so the old contacts
    // remain available beside the failure.
    publish(DeviceContactsState{m_state.value, false, true});
    const std::shared_ptr<DeviceContactsGateway> gateway = m_gateway;
    std::optional<QList<DeviceContact>> contacts;
    try {
        contacts = co_await request(gateway->load());
    } catch (const std::exception &) {
        // Shown as the failure view with its retry.
    }
    // Tests whether the load returned, not whether it found anyone: an empty address book is a
    // success with an empty list.
    if (contacts)
        publish(DeviceContactsState{std::move(contacts), false, false});
    else
        publish(DeviceContactsState{m_state.value, true, false});
}

// Once the last user is gone the list is disposed, so the next one gets a new object that reads
// the address book again.
const Provider<DeviceContactsList> deviceContactsProvider{
    "deviceContactsProvider",
    [](Scope &scope) { return std::make_shared<DeviceContactsList>(scope.read(deviceContactsGatewayProvider)); },
    Lifetime::DisposeWhenUnused};

} // namespace vq
