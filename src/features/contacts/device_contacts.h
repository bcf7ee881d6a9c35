#pragma once
// The contacts stored on a phone (iOS and Android only): the gateway to the phone's address book and
// its read permission, over a small address-book port that the phone platform implements, and the
// inert gateway of the desktop editions, where nothing of it is offered. Read-only: the gateway reads
// contacts, asks for the permission, opens a contact's card and the app's settings page.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "core/task.h"
#include "core/task_guard.h"
#include "features/contacts/directory.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vq {

enum class DeviceContactsAccess { allowed, limited, notAsked, denied, blocked };
enum class DevicePhoneKind { mobile, work, home, other };

struct DevicePhone {
    // As stored in the address book.
    QString number;
    DevicePhoneKind kind = DevicePhoneKind::other;
    // The user's own label of the number.
    std::optional<QString> label;
    friend bool operator==(const DevicePhone &, const DevicePhone &) = default;
};

struct DeviceContact {
    QString id;
    // Never empty.
    QString name;
    // Never empty, in the address book's order.
    QList<DevicePhone> phones;
    friend bool operator==(const DeviceContact &, const DeviceContact &) = default;
};

class DeviceContactsGateway {
public:
    virtual ~DeviceContactsGateway() = default;
    // The permission as it stands, without asking.
    virtual Task<DeviceContactsAccess> check() = 0;
    // Asks the user where the platform still allows it.
    virtual Task<DeviceContactsAccess> request() = 0;
    virtual Task<QList<DeviceContact>> load() = 0;
    // Fails when the card cannot be opened.
    virtual Task<> showContact(QString id) = 0;
    virtual Task<> openSettings() = 0;
};

// The platform's address book and permission service, as the phone platform provides them.
class AddressBook {
public:
    enum class Permission { granted, limited, notDetermined, denied, permanentlyDenied, restricted };
    struct Phone {
        QString number;
        // The platform's label: "mobile", "iPhone", "work", "main", "home", ... or a custom text,
        // which may be wrapped in the platform's markers "_$!<" and ">!$_".
        QString label;
        bool custom = false;
    };
    struct Contact {
        std::optional<QString> id;
        std::optional<QString> displayName;
        QList<Phone> phones;
    };
    virtual ~AddressBook() = default;
    virtual Task<Permission> permission(bool prompt) = 0;
    // Every contact with its phone numbers only.
    virtual Task<QList<Contact>> contacts() = 0;
    virtual Task<> openCard(QString id) = 0;
    virtual Task<> openAppSettings() = 0;
};

DeviceContactsAccess accessOf(AddressBook::Permission permission);
// The contacts as listed: without an id or numbers skipped, names trimmed (the first number standing
// in for none), numbers typed by their labels, sorted by lower-cased name.
QList<DeviceContact> deviceContactsOf(const QList<AddressBook::Contact> &book);

class NativeContactsGateway final : public DeviceContactsGateway {
public:
    explicit NativeContactsGateway(std::shared_ptr<AddressBook> book);
    Task<DeviceContactsAccess> check() override;
    Task<DeviceContactsAccess> request() override;
    Task<QList<DeviceContact>> load() override;
    Task<> showContact(QString id) override;
    Task<> openSettings() override;

private:
    std::shared_ptr<AddressBook> m_book;
};

// The desktop's gateway: blocked, nothing to load, nothing opened.
class UnavailableDeviceContacts final : public DeviceContactsGateway {
public:
    Task<DeviceContactsAccess> check() override;
    Task<DeviceContactsAccess> request() override;
    Task<QList<DeviceContact>> load() override;
    Task<> showContact(QString id) override;
    Task<> openSettings() override;
};

// The phone platform's address book; none on this desktop edition (the phone builds bind it).
extern const Provider<std::shared_ptr<AddressBook>> addressBookProvider;
// NativeContactsGateway on iOS and Android (over addressBookProvider), else UnavailableDeviceContacts.
std::shared_ptr<DeviceContactsGateway> deviceContactsGatewayFor(const PlatformCapabilities &platform,
                                                                std::shared_ptr<AddressBook> book);
extern const Provider<std::shared_ptr<DeviceContactsGateway>> deviceContactsGatewayProvider;

// The contacts as the gateway last loaded them. Like the PBX's lists, the list once loaded stays
// beside a running reload and a failed one.
struct DeviceContactsState {
    std::optional<QList<DeviceContact>> value;
    bool failed = false;
    bool loading = true;
};

// Loads the gateway's contacts when created and again on reload(); never retries by itself.
class DeviceContactsList final : public DirectoryList {
public:
    explicit DeviceContactsList(std::shared_ptr<DeviceContactsGateway> gateway);

    const DeviceContactsState &state() const { return m_state; }
    void reload();

private:
    Task<> load(RequestTicket request);
    void publish(DeviceContactsState next);

    std::shared_ptr<DeviceContactsGateway> m_gateway;
    DeviceContactsState m_state;
    TaskGuard m_tasks;
    LatestRequest m_loads{m_tasks};
};

// The contacts of deviceContactsGatewayProvider's gateway; disposed when unused.
extern const Provider<DeviceContactsList> deviceContactsProvider;

} // namespace vq
