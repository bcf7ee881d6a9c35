#pragma once
// QML registration of the call views' C++ side: the CallViews singleton and CallDirectory.

#include "app/kit/registration/from_scope.h"
#include "features/dialer/call_views.h"
#include "features/dialer/video_views.h"
#include "features/phone/video/video_call_state.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct CallViewsForeign {
    Q_GADGET
    QML_FOREIGN(vq::CallViews)
    QML_NAMED_ELEMENT(CallViews)
    QML_SINGLETON
public:
    static vq::CallViews *create(QQmlEngine *engine, QJSEngine *) { return fromScope(engine, callViewsProvider); }
};

struct VideoViewsForeign {
    Q_GADGET
    QML_FOREIGN(vq::VideoViews)
    QML_NAMED_ELEMENT(VideoViews)
    QML_SINGLETON
public:
    static vq::VideoViews *create(QQmlEngine *engine, QJSEngine *) { return fromScope(engine, videoViewsProvider); }
};

struct VideoSurfaceForeign {
    Q_GADGET
    QML_FOREIGN(vq::VideoSurface)
    QML_NAMED_ELEMENT(VideoSurface)
};

namespace VideoEnumsForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(vq::VideoEnums)
QML_NAMED_ELEMENT(VideoEnums)
} // namespace VideoEnumsForeign

// The video state as QML reads it (VideoViews.state): a value, read field by field.
struct VideoCallStateForeign {
    Q_GADGET
    QML_FOREIGN(vq::VideoCallState)
    QML_VALUE_TYPE(videoCallState)
};

struct CallDirectoryForeign {
    Q_GADGET
    QML_FOREIGN(vq::CallDirectory)
    QML_NAMED_ELEMENT(CallDirectory)
};

} // namespace vq::qml
