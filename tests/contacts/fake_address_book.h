#pragma once
// The phone platform's address book as a test sets it up: the permission before and after the prompt,
// the contacts, and the cards and settings pages opened; each call can be made to fail.

#include "features/contacts/device_contacts.h"

#include <stdexcept>

namespace vq::test {

class FakeAddressBook final : public AddressBook {
public:
    Permission state = Permission::notDetermined;
    Permission afterPrompt = Permission::granted;
    QList<Contact> book;
    QStringList opened;
    bool checkFails = false;
    bool loadFails = false;
    bool cardFails = false;
    int loads = 0;

    Task<Permission> permission(bool prompt) override
    {
        if (checkFails && !prompt)
            throw std::runtime_error("No permission service");
        if (prompt)
            state = afterPrompt;
        co_return state;
    }
    Task<QList<Contact>> contacts() override
    {
        ++loads;
        if (loadFails)
            throw std::runtime_error("No address book");
        // A copy: QCoro 0.8 moves from a member named in co_return.
        co_return QList<Contact>(book);
    }
    Task<> openCard(QString id) override
    {
        if (cardFails)
            throw std::runtime_error("No card");
        opened << id;
        co_return;
    }
    Task<> openAppSettings() override
    {
        opened << QStringLiteral("settings");
        co_return;
    }
};

} // namespace vq::test
