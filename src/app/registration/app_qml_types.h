#pragma once
// How C++ types of an area reach QML.
//
// The types themselves live in the area's static library and know nothing of QML (no QML_ELEMENT).
// Each area keeps ONE registration header of small wrapper structs, named <area>_qml_types.h (the
// name must be unique across the tree: the generated registration file includes it by bare name),
// and lists it in its CMakeLists.txt:
//
//     set_property(GLOBAL APPEND PROPERTY VQ_QML_REGISTRATIONS ${CMAKE_CURRENT_SOURCE_DIR}/registration/<area>_qml_types.h)
//
// Everything in it becomes part of the module "Velloquin" (`import Velloquin` in QML). Nothing else is
// needed: the application library reads every area library's meta-types for the registration, and a
// test that loads QML links `app` (not the area library) so that it sees the one scope of the process.
//
// - A singleton that lives in the dependency scope: QML_FOREIGN + QML_NAMED_ELEMENT + QML_SINGLETON
//   and a static create() that reads the provider from the scope attached to the creating engine
//   (fromScope) and marks the object as owned by C++. The scope keeps it alive; the engine must never
//   delete it (see AppRouterForeign). Whoever makes an engine attaches its scope first
//   (scope.attach(engine)).
// - A type QML creates itself (default-constructible QObject): QML_FOREIGN + QML_NAMED_ELEMENT.
// - A type QML only receives (a state value, a controller handed over by a property):
//   QML_FOREIGN + QML_NAMED_ELEMENT + QML_UNCREATABLE("reason").
// - Enums of a namespace: a struct with QML_FOREIGN_NAMESPACE(ns) + QML_NAMED_ELEMENT(Name)
//   (the namespace needs Q_NAMESPACE and Q_ENUM_NS).
// A Q_GADGET value type returned by a property needs no registration; to name it in QML add
// QML_FOREIGN + QML_VALUE_TYPE(lowerCaseName).

#include "app/kit/registration/from_scope.h"
#include "app/root/app_routing.h"
#include "app/theme/pbx_icons.h"
#include "app/theme/pbx_theme.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace vq::qml {

struct AppRouterForeign {
    Q_GADGET
    QML_FOREIGN(vq::AppRouter)
    QML_NAMED_ELEMENT(AppRouter)
    QML_SINGLETON
public:
    static vq::AppRouter *create(QQmlEngine *engine, QJSEngine *) { return fromScope(engine, appRouterProvider); }
};

// PbxTheme.colors.background, PbxTheme.type.bodyMedium, PbxTheme.dark
struct PbxThemeForeign {
    Q_GADGET
    QML_FOREIGN(vq::PbxTheme)
    QML_NAMED_ELEMENT(PbxTheme)
    QML_SINGLETON
public:
    static vq::PbxTheme *create(QQmlEngine *engine, QJSEngine *) { return fromScope(engine, pbxThemeProvider); }
};

// PbxIcons.family, PbxIcons.glyph("phone")
struct PbxIconsForeign {
    Q_GADGET
    QML_FOREIGN(vq::PbxIcons)
    QML_NAMED_ELEMENT(PbxIcons)
    QML_SINGLETON
public:
    static vq::PbxIcons *create(QQmlEngine *engine, QJSEngine *) { return fromScope(engine, pbxIconsProvider); }
};

struct PbxColorsForeign {
    Q_GADGET
    QML_FOREIGN(vq::PbxColors)
    QML_NAMED_ELEMENT(PbxColors)
    QML_UNCREATABLE("Read PbxTheme.colors")
};

struct PbxTypeScaleForeign {
    Q_GADGET
    QML_FOREIGN(vq::PbxTypeScale)
    QML_NAMED_ELEMENT(PbxTypeScale)
    QML_UNCREATABLE("Read PbxTheme.type")
};

struct PbxTextStyleForeign {
    Q_GADGET
    QML_FOREIGN(vq::PbxTextStyle)
    QML_VALUE_TYPE(pbxTextStyle)
};

struct PbxBoxShadowForeign {
    Q_GADGET
    QML_FOREIGN(vq::PbxBoxShadow)
    QML_VALUE_TYPE(pbxBoxShadow)
};

} // namespace vq::qml
