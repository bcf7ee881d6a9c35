// vq-render: draws a location of the application to a PNG without a screen.
//
//     QT_QPA_PLATFORM=offscreen vq-render --location /history --size 1280x800 --theme dark --out history.png
//     --auth loading|out|offline|in   the sign-in state the redirect sees (default in)
//     --no-chat, --no-files           collaboration switched off
//     --phone                         the phone layout and the kit's phone forms
//     --lang pl|en                    the language (default en)
//     --call MOMENT                   a call drawn instead of the phone's: incoming, calling, incall, held,
//                                     consulting, completing, adding, merging, failed, dialled (202
//                                     typed, no name from the line)
//     --minimised                     with --call on --phone: the call folded into the strip
//     --video MOMENT                  with --call incall: video in the call (requesting, incoming,
//                                     active, cameraoff, selfoff, weak, declined, nocamera)
//     --update MOMENT                 the update flow in a moment: checking, uptodate, checkfailed,
//                                     available, downloading, countdown, waiting, failed,
//                                     failednetwork, unconfigured (no update host or key); with
//                                     --form update its dialog opens over the page
//     --press NAME                    click the item of that object name once the page settled
//                                     (repeatable, in order)
//     --form NAME                     with --kit or --qml: open a form over it (options, actions, confirm,
//                                     prompt, panel, snack); with --chat-views: show one view alone
//                                     (failure, failureNoRetry, empty, emptyInset, skeleton,
//                                     certificateChanged, noCertificate)
//     --chat-views                    draw the shared chat views' sample in place of the root
//     --chat-forms                    draw the sample conversation with Ewa alone; --form opens over it:
//                                     N (the actions of its Nth bubble), forward, edit or long (a
//                                     composer over the limit)
//     --chat-offline                  the chat has lost its link (the offline banner shows)
//     --no-secret-store               the desktop session has no secret store (with --location /offline)
//     --kit, --qml file.qml           draw the kit's sample, or a QML file, in place of the root
//     --sample                        the sign-in and account screens' sample data (signed in with
//                                     devices; the extras of /connect/confirm and /login)
//     --link valid|rejected           a pairing link that arrived (with --sample)
//     --limited                       with --sample: this computer waits for confirmation (limited access)
//     --sim <state folder>            pair with a running PBX simulator (tools/pbx-sim --state-dir) and
//                                     draw its data once the loads have settled

#include "page_renderer.h"
#include "update_sample.h"
#include "video_sample.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickStyle>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("location"), QStringLiteral("Location to show."), QStringLiteral("path"),
                      QStringLiteral("/history")});
    parser.addOption(
        {QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"), QStringLiteral("1280x800")});
    parser.addOption(
        {QStringLiteral("theme"), QStringLiteral("light or dark."), QStringLiteral("theme"), QStringLiteral("light")});
    parser.addOption({QStringLiteral("auth"), QStringLiteral("loading, out, offline or in."), QStringLiteral("state"),
                      QStringLiteral("in")});
    parser.addOption({QStringLiteral("no-chat"), QStringLiteral("Chat switched off.")});
    parser.addOption({QStringLiteral("no-files"), QStringLiteral("Files switched off.")});
    parser.addOption({QStringLiteral("phone"), QStringLiteral("The phone layout.")});
    parser.addOption(
        {QStringLiteral("lang"), QStringLiteral("pl or en."), QStringLiteral("language"), QStringLiteral("en")});
    parser.addOption({QStringLiteral("call"), QStringLiteral("A call to draw."), QStringLiteral("moment")});
    parser.addOption({QStringLiteral("minimised"), QStringLiteral("The call folded into the strip.")});
    parser.addOption({QStringLiteral("video"), QStringLiteral("Video in the call drawn."), QStringLiteral("moment")});
    parser.addOption(
        {QStringLiteral("press"), QStringLiteral("Click the item of this object name."), QStringLiteral("name")});
    parser.addOption(
        {QStringLiteral("update"), QStringLiteral("The update flow's moment drawn."), QStringLiteral("moment")});
    parser.addOption({QStringLiteral("form"), QStringLiteral("With --kit, a form to open over the sample."),
                      QStringLiteral("name")});
    parser.addOption(
        {QStringLiteral("kit"), QStringLiteral("Draw the sample of the kit's controls instead of a location.")});
    parser.addOption(
        {QStringLiteral("qml"), QStringLiteral("Draw this QML file instead of a location."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("chat-views"), QStringLiteral("Draw the shared chat views' sample.")});
    parser.addOption(
        {QStringLiteral("chat-forms"), QStringLiteral("Draw a conversation with a form of its messages.")});
    parser.addOption({QStringLiteral("files-sample"),
                      QStringLiteral("Draw the files widgets' sample (with --sample for the pickers' data).")});
    parser.addOption({QStringLiteral("chat-offline"), QStringLiteral("The chat has lost its link to the PBX.")});
    parser.addOption({QStringLiteral("no-secret-store"), QStringLiteral("The desktop session has no secret store.")});
    parser.addOption({QStringLiteral("sample"), QStringLiteral("The sample data of the sign-in and account screens.")});
    parser.addOption({QStringLiteral("limited"), QStringLiteral("With --sample, this computer's access is limited.")});
    parser.addOption({QStringLiteral("link"), QStringLiteral("A pairing link that arrived: valid or rejected."),
                      QStringLiteral("kind")});
    parser.addOption({QStringLiteral("sim"), QStringLiteral("State folder of a running PBX simulator to pair with."),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("PNG file to write."), QStringLiteral("file"),
                      QStringLiteral("page.png")});
    parser.process(app);

    vq::render::RenderOptions options;
    options.location = parser.value(QStringLiteral("location"));
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (size.size() == 2)
        options.size = QSize(size[0].toInt(), size[1].toInt());
    options.dark = parser.value(QStringLiteral("theme")) == QLatin1String("dark");
    const QString auth = parser.value(QStringLiteral("auth"));
    options.states.auth = auth == QLatin1String("loading") ? vq::RedirectAuth::Loading
        : auth == QLatin1String("out")                     ? vq::RedirectAuth::SignedOut
        : auth == QLatin1String("offline")                 ? vq::RedirectAuth::Offline
                                                           : vq::RedirectAuth::SignedIn;
    options.states.chatEnabled = !parser.isSet(QStringLiteral("no-chat"));
    options.states.filesEnabled = !parser.isSet(QStringLiteral("no-files"));
    options.phone = parser.isSet(QStringLiteral("phone"));
    options.language = parser.value(QStringLiteral("lang"));
    options.form = parser.value(QStringLiteral("form"));
    options.sample = parser.isSet(QStringLiteral("sample"));
    options.limitedDevice = parser.isSet(QStringLiteral("limited"));
    options.link = parser.value(QStringLiteral("link"));
    options.sim = parser.value(QStringLiteral("sim"));
    if (options.sample && !options.sim.isEmpty()) {
        std::fprintf(stderr, "--sample and --sim cannot be used together\n");
        return 2;
    }
    options.states.pairingLinkPending = !options.link.isEmpty();
    if (options.language != QLatin1String("pl") && options.language != QLatin1String("en")) {
        std::fprintf(stderr, "--lang takes pl or en\n");
        return 2;
    }
    if (parser.isSet(QStringLiteral("call"))) {
        options.call =
            vq::render::callMoment(parser.value(QStringLiteral("call")), parser.isSet(QStringLiteral("minimised")));
        if (!options.call) {
            std::fprintf(stderr, "unknown --call moment\n");
            return 2;
        }
        options.states.showsCallScreen = true;
        options.states.callMinimised = options.call->minimised;
    }
    if (parser.isSet(QStringLiteral("video"))) {
        options.video = parser.value(QStringLiteral("video"));
        if (!vq::render::videoMoments().contains(options.video)) {
            std::fprintf(stderr, "unknown --video moment\n");
            return 2;
        }
    }
    if (parser.isSet(QStringLiteral("update"))) {
        options.update = parser.value(QStringLiteral("update"));
        if (!vq::render::updateMoments().contains(options.update)) {
            std::fprintf(stderr, "unknown --update moment\n");
            return 2;
        }
    }
    options.press = parser.values(QStringLiteral("press"));
    if (parser.isSet(QStringLiteral("kit")))
        options.component = vq::render::kitSampleUrl();
    if (parser.isSet(QStringLiteral("chat-views")))
        options.component = vq::render::chatViewsSampleUrl();
    if (parser.isSet(QStringLiteral("chat-forms")))
        options.component = vq::render::conversationFormsSampleUrl();
    if (parser.isSet(QStringLiteral("files-sample")))
        options.component = vq::render::filesSampleUrl();
    options.chatOffline = parser.isSet(QStringLiteral("chat-offline"));
    options.noSecretStore = parser.isSet(QStringLiteral("no-secret-store"));
    if (parser.isSet(QStringLiteral("qml")))
        options.component = QUrl::fromLocalFile(parser.value(QStringLiteral("qml")));

    const vq::render::Rendered rendered = vq::render::renderPage(options);
    if (!rendered.errors.isEmpty()) {
        std::fprintf(stderr, "%s", qPrintable(rendered.errors));
        return 1;
    }
    const QString out = parser.value(QStringLiteral("out"));
    if (!rendered.image.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s -> %s\n", qPrintable(rendered.location), qPrintable(out));
    return 0;
}
