#pragma once
// QML registration of the conferences screen's C++ side: ConferencesScreenModel.

#include "features/conferences/conference_rooms.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct ConferencesScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ConferencesScreenModel)
    QML_NAMED_ELEMENT(ConferencesScreenModel)
};

} // namespace vq::qml
