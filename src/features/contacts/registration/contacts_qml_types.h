#pragma once
// QML registration of the contacts screen's C++ side: ContactsScreenModel and PhoneContactsModel.

#include "features/contacts/contacts_screen.h"
#include "features/contacts/phone_contacts.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct ContactsScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ContactsScreenModel)
    QML_NAMED_ELEMENT(ContactsScreenModel)
};

struct PhoneContactsModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::PhoneContactsModel)
    QML_NAMED_ELEMENT(PhoneContactsModel)
};

} // namespace vq::qml
