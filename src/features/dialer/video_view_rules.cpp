/*
 * Works out what the views show about video from the state passed in, keeping nothing between
 * calls. For the note the phase decides first, and only a plain voice call goes on to a notice or
 * an unavailability. Short names of the enum values form both the note's key and the catalogue key
 * of its text. The note and the Video control are absent without video support or a call id; the
 * buttons and the time line make no such check.
 */
#include "features/dialer/video_view_rules.h"

#include "features/dialer/call_rules.h"
#include "l10n/app_localizations.h"

namespace vq {

namespace {

// The name goes into the note's key and, through keyOf, into the catalogue key, so changing one
// here also needs the matching catalogue entry.
QString noticeName(VideoNotice notice)
{
    switch (notice) {
    case VideoNotice::Declined:
        return QStringLiteral("declined");
    case VideoNotice::PeerOutsideNetwork:
        return QStringLiteral("peerOutsideNetwork");
    case VideoNotice::PeerNoCamera:
        return QStringLiteral("peerNoCamera");
    case VideoNotice::AskedOutsideNetwork:
        return QStringLiteral("askedOutsideNetwork");
    case VideoNotice::Failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new enumerator is not handled.
    return {};
}

QString unavailableName(VideoUnavailable unavailable)
{
    switch (unavailable) {
    case VideoUnavailable::External:
        return QStringLiteral("external");
    case VideoUnavailable::OutsideNetwork:
        return QStringLiteral("outsideNetwork");
    case VideoUnavailable::PeerWithoutVideo:
        return QStringLiteral("peerWithoutVideo");
    case VideoUnavailable::NoCamera:
        return QStringLiteral("noCamera");
    }
    return {};
}

// The catalogue key of a notice or an unavailability: its name, first letter raised, after the prefix.
QString keyOf(const char *prefix, const QString &name)
{
    // "videoNotice" with "peerNoCamera" gives "videoNoticePeerNoCamera". An empty name gives the
    // bare prefix.
    return QLatin1String(prefix) + name.left(1).toUpper() + name.mid(1);
}

} // namespace

std::optional<VideoNote> videoNote(const AppLocalizations &l10n, const VideoCallState &state, const QString &name,
                                   bool desktop)
{
    if (!state.supported || !state.callId)
        return std::nullopt;
    const TextArgs args{{QStringLiteral("name"), name}};
    VideoNote note;
    // Asking, being asked and running video each return here, so a notice or unavailability still
    // in the state is not shown during them. Only Voice falls through.
    switch (state.phase) {
    case VideoPhase::Requesting:
        note.key = QStringLiteral("video-requesting");
        note.spinner = true;
        note.text = l10n.text(u"videoWaiting", args);
        note.buttons = {{l10n.text(u"videoCancel"), QStringLiteral("cancel"), false}};
        return note;
    case VideoPhase::Incoming:
        note.key = QStringLiteral("video-incoming");
        note.title = l10n.text(u"videoIncomingTitle", args);
        note.text = l10n.text(u"videoIncomingText");
        // The action strings identify the choice whatever the language of the label. Accepting is
        // the one primary button.
        note.buttons = {{l10n.text(u"videoStayWithVoice"), QStringLiteral("stayWithVoice"), false},
                        {l10n.text(u"videoTurnOnCamera"), QStringLiteral("accept"), true}};
        return note;
    case VideoPhase::Active:
        return std::nullopt;
    case VideoPhase::Voice:
        break;
    }
    // Tested before unavailable, so when both are set the notice is shown.
    if (state.notice) {
        // This name hides the parameter of the same name. The texts still get the party's name,
        // because args was filled before the switch.
        const QString name = noticeName(*state.notice);
        note.key = QStringLiteral("video-notice-") + name;
        note.text = l10n.text(keyOf("videoNotice", name), args);
        return note;
    }
    if (state.unavailable) {
        const QString name = unavailableName(*state.unavailable);
        note.key = QStringLiteral("video-unavailable-") + name;
        QString key = keyOf("videoUnavailable", name);
        // Only this case has a text per platform: "videoUnavailableNoCamera" becomes
        // "videoUnavailableNoCameraDesktop" or "videoUnavailableNoCameraPhone". The note's own key
        // stays the same on both.
        if (*state.unavailable == VideoUnavailable::NoCamera)
            key += desktop ? QStringLiteral("Desktop") : QStringLiteral("Phone");
        note.text = l10n.text(key, args);
        note.warn = *state.unavailable == VideoUnavailable::NoCamera;
        return note;
    }
    return std::nullopt;
}

QList<VideoButton> videoButtons(const AppLocalizations &l10n, const VideoCallState &state, const PhoneState &phone,
                                bool desktop)
{
    QList<VideoButton> out;
    // The icon shows the present state and the label names what a press will do: when muted, the
    // icon is mic-off and the text is videoUnmute. The camera button follows suit, and counts as
    // toggled while the camera is off.
    out.append({QStringLiteral("mute"), phone.isMuted ? QStringLiteral("mic-off") : QStringLiteral("mic"),
                l10n.text(phone.isMuted ? u"videoUnmute" : u"videoMute"), phone.isMuted});
    out.append({QStringLiteral("camera"), state.cameraOn ? QStringLiteral("video") : QStringLiteral("video-off"),
                l10n.text(state.cameraOn ? u"videoCameraOff" : u"videoCameraOn"), !state.cameraOn});
    if (!desktop) {
        VideoButton flip{QStringLiteral("switch"), QStringLiteral("switch-camera"), l10n.text(u"videoSwitchCamera")};
        // With the camera off the button stays in the row but disabled, so the buttons after it
        // keep their places.
        flip.enabled = state.cameraOn;
        out.append(flip);
    }
    out.append({QStringLiteral("voice"), QStringLiteral("phone"), l10n.text(u"videoBackToVoice")});
    // The two flags are toggled and danger; this is the only button marked as danger.
    out.append({QStringLiteral("end"), QStringLiteral("phone-off"), l10n.text(u"videoEndCall"), false, true});
    return out;
}

QString videoElapsedLine(const AppLocalizations &l10n, const PhoneState &phone, const QDateTime &now)
{
    // A call not yet connected has no start and shows 00:00; one connected 187 seconds ago shows
    // 03:07.
    const QString time = phone.connectedAt ? elapsedText(*phone.connectedAt, now) : QStringLiteral("00:00");
    return l10n.text(u"videoElapsed", {{QStringLiteral("time"), time}});
}

std::optional<VideoControl> videoControl(const AppLocalizations &l10n, const VideoCallState &state)
{
    if (!state.supported || !state.callId)
        return std::nullopt;
    VideoControl control;
    // The control stays visible but disabled while video is being asked for or is running. A
    // notice does not disable it, so after a declined request the user can ask again once the
    // phase is Voice and nothing is busy.
    control.enabled = state.phase == VideoPhase::Voice && !state.unavailable && !state.busy;
    control.accessibleLabel = l10n.text(control.enabled ? u"callVideoAsk" : u"callVideoUnavailable");
    return control;
}

} // namespace vq
