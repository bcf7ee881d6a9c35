#pragma once
// QML registration of the chat's composer room: the composer's model.

#include "features/chat/composer/composer_model.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct ComposerModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ComposerModel)
    QML_NAMED_ELEMENT(ComposerModel)
};

} // namespace vq::qml
