#pragma once
// Renders a location of the application, in its root and frame, to an image without a screen
// (QT_QPA_PLATFORM=offscreen): for checking screens by eye and by test.

#include "app/router/redirect.h"
#include "features/dialer/call_views.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vq::render {

// The sample of the kit's controls that ships with the renderer.
QUrl kitSampleUrl();
// The sample of the shared chat views (ChatViewsSample.qml); its forms show one view alone.
QUrl chatViewsSampleUrl();
// The sample conversation with Ewa alone, with a form of its messages opened by name (--form).
QUrl conversationFormsSampleUrl();
// The sample of the files widgets (FilesSample.qml); its forms are the files pickers.
QUrl filesSampleUrl();

struct RenderOptions {
    QString location = QStringLiteral("/history");
    // A QML file to show in place of the root (in the same theme); empty: the root.
    QUrl component;
    QSize size{1280, 800};
    bool dark = false;
    // The phone layout (no desktop frame) and the phone forms of the kit instead of the desktop ones.
    bool phone = false;
    // "pl" or "en": the language the system prefers (no language is chosen in the application).
    QString language = QStringLiteral("en");
    // A form of the kit to open over the kit's sample (see KitSample.qml's openForm), one view of the
    // chat views' sample to show alone, a picker over the files sample, or empty.
    QString form;
    // The chat has lost its link to the PBX (the offline banner shows).
    bool chatOffline = false;
    // The desktop session has no secret store: the stored session cannot be read at all.
    bool noSecretStore = false;
    // The sample data of the sign-in and account screens (sample_data.h): a signed-in employee with
    // paired devices, and the extra values of the pairing and sign-in pages.
    bool sample = false;
    // With sample: this computer's access to older content is limited.
    bool limitedDevice = false;
    // The state folder of a running PBX simulator to pair with and draw its data (see sim_session.h);
    // empty for none.
    QString sim;
    // A pairing link that arrived: "valid", "rejected", or none when empty.
    QString link;
    // A call to draw instead of the phone's own (call screen, strip, transfer picker).
    std::optional<CallPreview> call;
    // Video in that call: one of videoMoments() (video_sample.h), or empty.
    QString video;
    // The update flow's moment: one of updateMoments() (update_sample.h), or empty for none. With form
    // "update" the update dialog opens over it, as a click on the rail's entry does.
    QString update;
    // Items (by object name) clicked in turn at their centre once the page has settled, before a form
    // opens: to draw what a click shows (a section, a tab).
    QStringList press;
    // The states the redirect sees: signed in with chat and files on unless changed.
    RedirectInput states = [] {
        RedirectInput in;
        in.auth = RedirectAuth::SignedIn;
        in.chatEnabled = in.filesEnabled = true;
        return in;
    }();
};

struct Rendered {
    QImage image;
    // Where the location ended after the redirect.
    QString location;
    // QML errors of the root, empty when it loaded.
    QString errors;
};

// The call of one of the named moments: incoming, calling, incall, held, keypad... (see the renderer's
// --call); none for an unknown name.
std::optional<CallPreview> callMoment(const QString &name, bool minimised);

// Needs a QGuiApplication. Loads the fonts, builds a scope of its own with the given states and theme,
// shows the root in a window of the given size and grabs it.
Rendered renderPage(const RenderOptions &options);

} // namespace vq::render
