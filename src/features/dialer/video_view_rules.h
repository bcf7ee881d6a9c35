#pragma once
// What the video views show, as plain values: the note under the party block of a voice call, the
// control buttons of the video view, the Video control of the call screen and the video view's time
// line. Kept apart from QML so that every case is tested as a table.

#include "features/phone/phone_state.h"
#include "features/phone/video/video_call_state.h"

#include <QList>
#include <QString>

#include <optional>

namespace vq {

class AppLocalizations;

struct VideoNoteButton {
    QString label;
    QString action; // "cancel", "stayWithVoice", "accept"
    bool primary = false;
};

struct VideoNote {
    // Changes whenever another note is shown: "video-requesting", "video-notice-declined", ...
    QString key;
    QString title;
    QString text;
    bool spinner = false;
    bool warn = false;
    QList<VideoNoteButton> buttons;
};

// The note for a voice call; none when there is nothing to say (or video runs).
std::optional<VideoNote> videoNote(const AppLocalizations &l10n, const VideoCallState &state, const QString &name,
                                   bool desktop);

struct VideoButton {
    QString id; // "mute", "camera", "switch", "voice", "end"
    QString icon;
    QString label;
    bool toggled = false;
    bool danger = false;
    bool enabled = true;
};

// The controls of the running video, in order; desktops have no camera switch.
QList<VideoButton> videoButtons(const AppLocalizations &l10n, const VideoCallState &state, const PhoneState &phone,
                                bool desktop);

// "Video, 03:07": the time since the call connected.
QString videoElapsedLine(const AppLocalizations &l10n, const PhoneState &phone, const QDateTime &now);

struct VideoControl {
    QString accessibleLabel;
    bool enabled = false;
};
// The call screen's Video control; none when it is not shown.
std::optional<VideoControl> videoControl(const AppLocalizations &l10n, const VideoCallState &state);

} // namespace vq
