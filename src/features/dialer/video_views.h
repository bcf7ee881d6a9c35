#pragma once
// What the video views read and do, for QML: the VideoViews singleton gives the video state with the
// note, the buttons and the time line in the language in force, and the operations of the video call
// controller; VideoSurface draws one stream of the call (the other side's picture or the self view),
// scaled to cover its box.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "features/phone/phone_state.h"
#include "features/phone/video/video_call_state.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>

namespace vq {

class AppLocalizations;
class Clock;
class PhoneController;
class Texts;
class VideoCallController;
class VideoCallEngine;

class VideoViews : public QObject {
    Q_OBJECT
    Q_PROPERTY(vq::VideoCallState state READ state NOTIFY changed)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
    // The stream keys of the call's camera and of the other side's picture; empty when absent.
    Q_PROPERTY(QString localStream READ localStream NOTIFY changed)
    Q_PROPERTY(QString remoteStream READ remoteStream NOTIFY changed)
public:
    struct Inputs {
        VideoCallController &video;
        PhoneController &phone;
        Texts &texts;
        Clock &clock;
        PlatformCapabilities platform;
        // The engine whose frames the surfaces draw; none without video.
        VideoCallEngine *engine = nullptr;
    };
    explicit VideoViews(Inputs inputs, QObject *parent = nullptr);

    const VideoCallState &state() const;
    bool desktop() const { return m_in.platform.isDesktop(); }
    QString localStream() const;
    QString remoteStream() const;

    // Each reads the state it is given, so that QML bindings follow it.
    // The note under the party block: {shown, key, title, text, spinner, warn, buttons: [{label,
    // action, primary}]}.
    Q_INVOKABLE QVariantMap note(const vq::VideoCallState &state, const QString &name) const;
    // The video view's controls: [{id, icon, label, toggled, danger, enabled}].
    Q_INVOKABLE QVariantList buttons(const vq::VideoCallState &state, const vq::PhoneState &phone) const;
    // "Video, 03:07" for the call of the phone state given, at the clock's now.
    Q_INVOKABLE QString elapsedLine(const vq::PhoneState &phone) const;
    // The call screen's Video control: {shown, enabled, accessibleLabel}.
    Q_INVOKABLE QVariantMap control(const vq::VideoCallState &state) const;

    // A note button's or a view button's action ("cancel", "accept", "camera", "end", ...).
    Q_INVOKABLE void act(const QString &action);
    Q_INVOKABLE void request();

    // The latest picture of a stream (null when there is none).
    QImage frame(const QString &stream) const;

Q_SIGNALS:
    void changed();
    // A new picture of the stream is ready.
    void frameReady(const QString &stream);

private:
    const AppLocalizations &l10n() const;
    Inputs m_in;
};

extern const Provider<VideoViews> videoViewsProvider;

// One stream of the call, drawn to cover its box (cropped, not stretched), optionally mirrored, with
// fast (low-quality) scaling. A surface follows the stream it was given; the views make a new one
// for every stream change.
class VideoSurface : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(vq::VideoViews *views READ views WRITE setViews NOTIFY viewsChanged)
    Q_PROPERTY(QString stream READ stream WRITE setStream NOTIFY streamChanged)
    Q_PROPERTY(bool mirror READ mirror WRITE setMirror NOTIFY mirrorChanged)
    // A picture has been drawn.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit VideoSurface(QQuickItem *parent = nullptr);

    VideoViews *views() const { return m_views; }
    void setViews(VideoViews *views);
    QString stream() const { return m_stream; }
    void setStream(const QString &stream);
    bool mirror() const { return m_mirror; }
    void setMirror(bool mirror);
    bool ready() const { return !m_frame.isNull(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void viewsChanged();
    void streamChanged();
    void mirrorChanged();
    void readyChanged();

private:
    void take(const QString &stream);

    QPointer<VideoViews> m_views;
    QString m_stream;
    bool m_mirror = false;
    QImage m_frame;
};

} // namespace vq
