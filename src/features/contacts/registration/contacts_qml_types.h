#pragma once
// QML registration of the contacts screen's C++ side: ContactsScreenModel (over the lists both layouts
// share, ContactsListsModel) and PhoneContactsModel.

#include "features/contacts/contacts_lists_model.h"
#include "features/contacts/contacts_screen.h"
#include "features/contacts/phone_contacts.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct ContactsListsModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ContactsListsModel)
    QML_ANONYMOUS
};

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
