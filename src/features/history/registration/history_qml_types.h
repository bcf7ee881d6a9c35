#pragma once
// QML registration of the history's C++ side: HistoryScreenModel and CallDetailModel.

#include "features/history/history_screen.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct HistoryScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::HistoryScreenModel)
    QML_NAMED_ELEMENT(HistoryScreenModel)
};

struct CallDetailModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::CallDetailModel)
    QML_NAMED_ELEMENT(CallDetailModel)
};

} // namespace vq::qml
