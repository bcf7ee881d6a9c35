/*
 * Turns the state of the video call into plain maps and lists that QML can bind to, and paints the
 * call's pictures. State changes of the two controllers and language changes end in the one
 * changed signal, after which bindings read again. QML hands the state back to the builders here,
 * and a pressed button returns as an action string that act() passes to a controller. Pictures
 * take their own path: the engine names a stream in frameReady, and the VideoSurface showing that
 * stream fetches the image, keeps it and repaints.
 */
#include "features/dialer/video_views.h"

#include "app/text/texts.h"
#include "core/clock.h"
#include "features/dialer/video_view_rules.h"
#include "features/phone/phone_controller.h"
#include "features/phone/phone_engine.h"
#include "features/phone/video/video_call_controller.h"
#include "l10n/app_localizations.h"

#include <QPainter>

namespace vq {

const Provider<VideoViews> videoViewsProvider{"videoViewsProvider", [](Scope &scope) {
                                                  return std::make_shared<VideoViews>(VideoViews::Inputs{
                                                      scope.read(videoCallControllerProvider),
                                                      scope.read(phoneControllerProvider),
                                                      scope.read(textsProvider),
                                                      scope.read(clockProvider),
                                                      scope.read(platformCapabilitiesProvider),
                                                      scope.read(phoneEngineProvider).videoEngine(),
                                                  });
                                              }};

// Inputs holds references and a bare engine pointer, so the controllers, texts, clock and engine
// must outlive this object.
VideoViews::VideoViews(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_in(std::move(inputs))
{
    connect(&m_in.video, &VideoCallController::stateChanged, this, &VideoViews::changed);
    connect(&m_in.phone, &PhoneController::stateChanged, this, &VideoViews::changed);
    connect(&m_in.texts, &Texts::languageChanged, this, &VideoViews::changed);
    // The engine may be null; then no frameReady arrives and frame() answers with a null image,
    // while notes and buttons keep working.
    if (m_in.engine)
        connect(m_in.engine, &VideoCallEngine::frameReady, this, &VideoViews::frameReady);
}

const VideoCallState &VideoViews::state() const { return m_in.video.state(); }
const AppLocalizations &VideoViews::l10n() const { return m_in.texts.l10n()->l10n(); }
QString VideoViews::localStream() const { return m_in.video.localStream(); }
QString VideoViews::remoteStream() const { return m_in.video.remoteStream(); }

QVariantMap VideoViews::note(const VideoCallState &state, const QString &name) const
{
    const auto note = videoNote(l10n(), state, name, desktop());
    // QML gets a map even without a note, so it can test "shown" first; the other keys exist only
    // when "shown" is true.
    if (!note)
        return {{QStringLiteral("shown"), false}};
    QVariantList buttons;
    for (const auto &b : note->buttons) {
        buttons.append(QVariantMap{{QStringLiteral("label"), b.label},
                                   {QStringLiteral("action"), b.action},
                                   {QStringLiteral("primary"), b.primary}});
    }
    return {{QStringLiteral("shown"), true},
            {QStringLiteral("key"), note->key},
            {QStringLiteral("title"), note->title},
            {QStringLiteral("text"), note->text},
            {QStringLiteral("spinner"), note->spinner},
            {QStringLiteral("warn"), note->warn},
            {QStringLiteral("buttons"), buttons}};
}

QVariantList VideoViews::buttons(const VideoCallState &state, const PhoneState &phone) const
{
    QVariantList out;
    for (const auto &b : videoButtons(l10n(), state, phone, desktop())) {
        out.append(QVariantMap{{QStringLiteral("id"), b.id},
                               {QStringLiteral("icon"), b.icon},
                               {QStringLiteral("label"), b.label},
                               {QStringLiteral("toggled"), b.toggled},
                               {QStringLiteral("danger"), b.danger},
                               {QStringLiteral("enabled"), b.enabled}});
    }
    return out;
}

QString VideoViews::elapsedLine(const PhoneState &phone) const
{
    // The time is read at the moment of the call and nothing here signals its passing, so the
    // caller has to ask again for the line to advance.
    return videoElapsedLine(l10n(), phone, m_in.clock.now());
}

QVariantMap VideoViews::control(const VideoCallState &state) const
{
    const auto control = videoControl(l10n(), state);
    if (!control)
        return {{QStringLiteral("shown"), false}};
    return {{QStringLiteral("shown"), true},
            {QStringLiteral("enabled"), control->enabled},
            {QStringLiteral("accessibleLabel"), control->accessibleLabel}};
}

void VideoViews::request() { m_in.video.request(); }

void VideoViews::act(const QString &action)
{
    // Mute and end go to the phone controller, the other actions to the video controller. A string
    // that matches none of them has no effect.
    if (action == QLatin1String("cancel"))
        m_in.video.cancel();
    else if (action == QLatin1String("stayWithVoice"))
        m_in.video.stayWithVoice();
    else if (action == QLatin1String("accept"))
        m_in.video.accept();
    else if (action == QLatin1String("mute"))
        m_in.phone.toggleMute();
    else if (action == QLatin1String("camera"))
        m_in.video.toggleCamera();
    else if (action == QLatin1String("switch"))
        m_in.video.switchCamera();
    else if (action == QLatin1String("voice"))
        m_in.video.backToVoice();
    else if (action == QLatin1String("end"))
        m_in.phone.hangUp();
}

QImage VideoViews::frame(const QString &stream) const { return m_in.engine ? m_in.engine->frame(stream) : QImage(); }

VideoSurface::VideoSurface(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setSmooth(false);
}

void VideoSurface::setViews(VideoViews *views)
{
    if (m_views == views)
        return;
    // Cuts the connection made below for the earlier views, so that their frames no longer reach
    // take().
    if (m_views)
        m_views->disconnect(this);
    m_views = views;
    if (m_views)
        connect(m_views, &VideoViews::frameReady, this, &VideoSurface::take);
    // Fetches the picture the new views already have instead of waiting for the next frameReady.
    take(m_stream);
    Q_EMIT viewsChanged();
}

void VideoSurface::setStream(const QString &stream)
{
    if (m_stream == stream)
        return;
    m_stream = stream;
    // m_stream has to be set before this call, because take() ignores a stream other than
    // m_stream.
    take(stream);
    Q_EMIT streamChanged();
}

void VideoSurface::setMirror(bool mirror)
{
    if (m_mirror == mirror)
        return;
    m_mirror = mirror;
    // The picture already held is repainted flipped; no new frame is fetched.
    update();
    Q_EMIT mirrorChanged();
}

void VideoSurface::take(const QString &stream)
{
    // frameReady reports the streams of the call to each connected surface, so a surface drops the
    // names that are not its own.
    if (stream != m_stream || !m_views)
        return;
    // ready() is derived from m_frame, so it is read before the picture is replaced. readyChanged
    // then fires only when a picture appears or vanishes, not on each frame.
    const bool wasReady = ready();
    m_frame = m_views->frame(stream);
    update();
    if (wasReady != ready())
        Q_EMIT readyChanged();
}

// Cover: the picture is scaled to fill the box, and what overflows one side is cut off evenly.
void VideoSurface::paint(QPainter *painter)
{
    // A null picture has size zero, which would make the divisions below divide by zero.
    if (m_frame.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF box = size();
    const QSizeF picture = m_frame.size();
    // The larger ratio wins. A 640x480 picture in a 300x300 box gives max(0.469, 0.625) = 0.625,
    // so 480x480 of the picture is shown, starting at x = (640 - 480) / 2 = 80 and y = 0.
    const qreal scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown);
    painter->save();
    if (m_mirror) {
        // The flip sends x to -x, outside the box; the shift by the width brings it back, so x
        // lands at width - x.
        painter->translate(box.width(), 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(QRectF(QPointF(0, 0), box), m_frame, source);
    painter->restore();
}

} // namespace vq
