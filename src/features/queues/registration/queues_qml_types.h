#pragma once
// QML registration of the queues screen's C++ side: QueuesScreenModel.

#include "features/queues/queues_screen.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct QueuesScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::QueuesScreenModel)
    QML_NAMED_ELEMENT(QueuesScreenModel)
};

} // namespace vq::qml
