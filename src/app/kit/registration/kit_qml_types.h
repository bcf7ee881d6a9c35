/*
 * Exposes the kit's C++ classes to QML through wrapper structs, so the classes themselves carry no
 * QML registration. The kit singleton comes from the engine's scope and stays owned by C++, while
 * timers, live regions and focus keepers are created by QML.
 */
#pragma once
// QML registration of the kit's C++ helpers: the PbxKit singleton, PbxTimer, PbxLiveRegion and
// PbxFocusKeeper.

#include "app/kit/focus_keeper.h"
#include "app/kit/live_region.h"
#include "app/kit/pbx_kit.h"
#include "app/kit/pbx_timer.h"
#include "app/kit/registration/from_scope.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct PbxKitForeign {
    Q_GADGET
    QML_FOREIGN(vq::PbxKit)
    QML_NAMED_ELEMENT(PbxKit)
    QML_SINGLETON
public:
    static vq::PbxKit *create(QQmlEngine *engine, QJSEngine *) { return fromScope(engine, pbxKitProvider); }
};

struct PbxTimerForeign {
    Q_GADGET
    QML_FOREIGN(vq::PbxTimer)
    QML_NAMED_ELEMENT(PbxTimer)
};

struct LiveRegionForeign {
    Q_GADGET
    QML_FOREIGN(vq::LiveRegion)
    QML_NAMED_ELEMENT(PbxLiveRegion)
};

struct FocusKeeperForeign {
    Q_GADGET
    QML_FOREIGN(vq::FocusKeeper)
    QML_NAMED_ELEMENT(PbxFocusKeeper)
};

// Registered so that QML knows the type of PbxKit.clock; QML can read that clock but not create
// one.
struct ClockForeign {
    Q_GADGET
    QML_FOREIGN(vq::Clock)
    QML_NAMED_ELEMENT(Clock)
    QML_UNCREATABLE("Read PbxKit.clock")
};

} // namespace vq::qml
