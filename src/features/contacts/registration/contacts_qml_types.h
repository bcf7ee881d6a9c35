#pragma once
// QML registration of the contacts screen's C++ side: ContactsScreenModel.

#include "features/contacts/contacts_screen.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct ContactsScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ContactsScreenModel)
    QML_NAMED_ELEMENT(ContactsScreenModel)
};

} // namespace vq::qml
