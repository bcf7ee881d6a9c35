// The redirect rules as a table: requested path + the states read -> new location and the change of
// the remembered location.
#include "app/router/app_routes.h"
#include "app/root/redirect.h"

#include <QTest>

using namespace vq;

namespace {

// A snapshot written as words: "in phone call chat files notice unavailable pairing minimised
// visible=/x remembered=/y". Auth is one of loading (default), out, offline, in; the platform is
// desktop unless "phone" is given.
RedirectInput snapshot(const QString &words)
{
    // Starts from the defaults, so a row names only what differs from them; an empty string would
    // give the default snapshot.
    RedirectInput in;
    // Words may come in any order. An unknown one ends the run through qFatal, so a misspelt state
    // cannot pass as a default. Values are cut off after their prefix, 8 characters for "visible="
    // and 11 for "remembered=": "visible=/files/space/7?folder=9" gives "/files/space/7?folder=9".
    // As the split is on spaces, a value cannot contain one.
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("loading"))
            in.auth = RedirectAuth::Loading;
        else if (word == QLatin1String("out"))
            in.auth = RedirectAuth::SignedOut;
        else if (word == QLatin1String("offline"))
            in.auth = RedirectAuth::Offline;
        else if (word == QLatin1String("in"))
            in.auth = RedirectAuth::SignedIn;
        else if (word == QLatin1String("phone"))
            in.isDesktop = false;
        else if (word == QLatin1String("call"))
            in.showsCallScreen = true;
        else if (word == QLatin1String("minimised"))
            in.callMinimised = true;
        else if (word == QLatin1String("pairing"))
            in.pairingLinkPending = true;
        else if (word == QLatin1String("chat"))
            in.chatEnabled = true;
        else if (word == QLatin1String("files"))
            in.filesEnabled = true;
        else if (word == QLatin1String("notice"))
            in.noticeUnseen = true;
        else if (word == QLatin1String("unavailable"))
            in.linkUnavailable = true;
        else if (word.startsWith(QLatin1String("visible=")))
            in.visibleLocation = word.mid(8);
        else if (word.startsWith(QLatin1String("remembered=")))
            in.rememberedLocation = word.mid(11);
        else
            qFatal("unknown word %s", qPrintable(word));
    }
    return in;
}

} // namespace

class RedirectTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row describes one step, a single call of redirect(), and not where a chain of redirects
    // would end. Qt Test runs rules() once per row.
    void rules_data()
    {
        // The values streamed into a row must follow the order in which the columns are added
        // here.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("state");
        // "" means the navigation stands.
        QTest::addColumn<QString>("expected");
        // "keep": the remembered location is untouched; "clear": it is cleared; else its new value.
        QTest::addColumn<QString>("remember");

        // Restoring the session: everything goes to the splash.
        for (const char *path : {"/", "/history", "/connect", "/login", "/offline", "/call", "/chat/c/42"})
            QTest::addRow("loading %s", path) << path << "loading" << "/splash" << "keep";
        // Loading comes before the pairing link: even the link's own page waits on the splash
        // until the session is known.
        QTest::newRow("loading pair-link with a pending link") << "/pair-link" << "loading pairing" << "/splash" << "keep";
        QTest::newRow("loading splash stands") << "/splash" << "loading" << "" << "keep";

        // Signed out.
        for (const char *path : {"/connect", "/connect/address", "/connect/confirm", "/connect/scan", "/login"})
            QTest::addRow("signed out %s stands", path) << path << "out" << "" << "keep";
        // The link page is among these because no link is pending in this state; with one pending,
        // it is the target instead.
        for (const char *path : {"/", "/history", "/splash", "/offline", "/pair-link", "/call", "/chat"})
            QTest::addRow("signed out %s", path) << path << "out" << "/connect" << "keep";

        // Offline.
        for (const char *path : {"/", "/history", "/login", "/connect", "/pair-link", "/splash"})
            QTest::addRow("offline %s", path) << path << "offline" << "/offline" << "keep";
        QTest::newRow("offline stands") << "/offline" << "offline" << "" << "keep";
        // A pending link takes precedence over the offline page, although that page stands without
        // one.
        QTest::newRow("offline with a pending link") << "/offline" << "offline pairing" << "/pair-link" << "keep";

        // A pending pairing link.
        QTest::newRow("link while signed out") << "/connect" << "out pairing" << "/pair-link" << "keep";
        QTest::newRow("link while signed in") << "/history" << "in pairing" << "/pair-link" << "keep";
        QTest::newRow("link on its page stands") << "/pair-link" << "in pairing" << "" << "keep";
        // A call holds the link back on the desktop too, where the call itself forces no page.
        QTest::newRow("link waits for a ringing call") << "/history" << "in pairing call" << "" << "keep";
        QTest::newRow("link waits for a call on a phone") << "/call" << "in phone pairing call" << "" << "keep";
        // The link is still pending here, yet the call moves the user off its page. Without a call
        // the same path stands, as three rows above.
        QTest::newRow("link page left while a call shows") << "/pair-link" << "in pairing call" << "/history" << "keep";
        // Once no link is pending, the page it leaves for depends on auth alone in these three
        // rows.
        QTest::newRow("link page left, signed in") << "/pair-link" << "in" << "/history" << "keep";
        QTest::newRow("link page left, offline") << "/pair-link" << "offline" << "/offline" << "keep";
        QTest::newRow("link page left, signed out") << "/pair-link" << "out" << "/connect" << "keep";

        // Signed in: public pages, splash and offline lead to the history.
        for (const char *path : {"/connect", "/connect/address", "/login", "/splash", "/offline"})
            QTest::addRow("signed in %s", path) << path << "in" << "/history" << "keep";
        for (const char *path : {"/history", "/contacts", "/voicemail", "/queues", "/conferences", "/dialer", "/account"})
            QTest::addRow("signed in %s stands", path) << path << "in" << "" << "keep";
        // The redirect rules do not judge whether a route exists; they leave an unknown path as it
        // is.
        QTest::newRow("signed in unknown path stands") << "/nowhere" << "in" << "" << "keep";

        // Chat and files need their switches and the link.
        QTest::newRow("chat status unknown") << "/chat/c/42" << "in" << "/history" << "keep";
        // No word says that a switch is off: leaving out "chat" keeps chatEnabled at its default,
        // and the history is expected for the list as well as for a conversation.
        QTest::newRow("chat list status unknown") << "/chat" << "in files" << "/history" << "keep";
        QTest::newRow("chat switched off") << "/chat/c/42" << "in files" << "/history" << "keep";
        // With chat enabled, a missing link or an unseen notice sends a conversation only as far
        // as the chat list. The list itself has to stand in the same state, or the redirect would
        // repeat without end.
        QTest::newRow("chat link unavailable") << "/chat/c/42" << "in chat unavailable" << "/chat" << "keep";
        QTest::newRow("chat notice unseen") << "/chat/c/42" << "in chat notice" << "/chat" << "keep";
        QTest::newRow("chat list with notice unseen stands") << "/chat" << "in chat notice unavailable" << "" << "keep";
        QTest::newRow("chat conversation stands") << "/chat/c/42" << "in chat" << "" << "keep";
        QTest::newRow("chat thread stands") << "/chat/c/42/thread/7" << "in chat files" << "" << "keep";
        QTest::newRow("files status unknown") << "/files" << "in" << "/history" << "keep";
        QTest::newRow("files switched off") << "/files/space/7" << "in chat" << "/history" << "keep";
        QTest::newRow("files link unavailable") << "/files/space/7/trash" << "in files unavailable" << "/files" << "keep";
        // The notice holds back chat pages only; a files page opens with it unseen.
        QTest::newRow("files notice does not matter") << "/files/space/7" << "in files notice" << "" << "keep";
        QTest::newRow("files list while unavailable stands") << "/files" << "in files unavailable" << "" << "keep";

        // A call on a phone forces the call screen and remembers a detail page.
        QTest::newRow("phone call over a folder")
            << "/files/space/7" << "in phone call files visible=/files/space/7?folder=9" << "/call" << "/files/space/7?folder=9";
        // The new remembered value is the visible location, not the requested path. In the folder
        // row above they differ: the path is /files/space/7, while the value kept has ?folder=9,
        // so the user returns to the same folder.
        QTest::newRow("phone call over a conversation")
            << "/chat/c/42" << "in phone call chat visible=/chat/c/42" << "/call" << "/chat/c/42";
        // The history is no detail page, so the older /chat/c/1 is dropped; kept, it would be the
        // page shown after this call.
        QTest::newRow("phone call over the history") << "/history" << "in phone call visible=/history remembered=/chat/c/1"
                                                     << "/call" << "clear";
        QTest::newRow("phone call over the chat list") << "/chat" << "in phone call chat visible=/chat" << "/call" << "clear";
        QTest::newRow("phone call screen stands") << "/call" << "in phone call" << "" << "keep";
        // Pages below /call count as the call screen, so the user is not thrown out of a transfer.
        QTest::newRow("phone transfer stands") << "/call/transfer" << "in phone call" << "" << "keep";
        // The remembered location is used once: it becomes the target and is cleared in the same
        // outcome.
        QTest::newRow("phone call ended, back to the folder")
            << "/call" << "in phone files remembered=/files/space/7?folder=9" << "/files/space/7?folder=9" << "clear";
        // Clearing is expected even with nothing remembered, so the outcome carries a change here
        // and not "keep".
        QTest::newRow("phone call ended, nothing remembered") << "/call" << "in phone" << "/history" << "clear";
        // Minimising leaves the call screen just as the end of the call does. The state has no
        // "chat", so a further redirect() on /chat/c/42 would lead to /history; the row checks the
        // first step only.
        QTest::newRow("phone call minimised") << "/call" << "in phone call minimised remembered=/chat/c/42" << "/chat/c/42" << "clear";
        QTest::newRow("phone minimised call elsewhere stands") << "/contacts" << "in phone call minimised" << "" << "keep";
        QTest::newRow("phone minimised call, public page") << "/login" << "in phone call minimised" << "/history" << "keep";

        // The desktop never forces the call screen.
        QTest::newRow("desktop call over the history") << "/history" << "in call" << "" << "keep";
        // The same kind of page that a phone would remember is left alone here, since the desktop
        // user never leaves it.
        QTest::newRow("desktop call over a folder") << "/files/space/7" << "in call files visible=/files/space/7" << "" << "keep";
        QTest::newRow("desktop call page stands") << "/call" << "in call" << "" << "keep";
        // Without a call the call pages lead away on the desktop as well, and clear the remembered
        // location as on a phone.
        QTest::newRow("desktop call page after the call") << "/call/add" << "in" << "/history" << "clear";
    }

    void rules()
    {
        QFETCH(QString, path);
        QFETCH(QString, state);
        QFETCH(QString, expected);
        QFETCH(QString, remember);

        const RedirectOutcome outcome = redirect(path, snapshot(state));
        // No redirect becomes an empty string, which matches the "" of the table; Qt compares a
        // null and an empty QString as equal.
        QCOMPARE(outcome.location.value_or(QString()), expected);
        if (remember == QLatin1String("keep")) {
            // The change is an optional inside an optional: the outer one empty means untouched,
            // the outer one set with an empty inner one means cleared, and both set give the new
            // value.
            QVERIFY(!outcome.remember.has_value());
        } else {
            // QVERIFY returns from the test when it fails, so the dereference below is not reached
            // with an empty optional.
            QVERIFY(outcome.remember.has_value());
            // A cleared value is turned into the table's word "clear", so one comparison covers
            // both clearing and a new location.
            QCOMPARE(outcome.remember->value_or(QStringLiteral("clear")), remember);
        }
    }

    void encodedIds_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        QTest::newRow("conversation") << AppRoutes::conversation(QStringLiteral("42")) << "/chat/c/42";
        QTest::newRow("details") << AppRoutes::conversationDetails(QStringLiteral("42")) << "/chat/c/42/details";
        QTest::newRow("thread") << AppRoutes::thread(QStringLiteral("42"), QStringLiteral("m-7")) << "/chat/c/42/thread/m-7";
        QTest::newRow("space") << AppRoutes::folder(QStringLiteral("7")) << "/files/space/7";
        // The folder goes into the query, unlike the space, which is a path segment; without a
        // folder id there is no query at all, as in the row above.
        QTest::newRow("folder") << AppRoutes::folder(QStringLiteral("7"), QStringLiteral("9")) << "/files/space/7?folder=9";
        QTest::newRow("trash") << AppRoutes::trash(QStringLiteral("7")) << "/files/space/7/trash";
        // Left as it is, the slash would give /chat/c/a/details, which is the details page of
        // conversation "a".
        QTest::newRow("slash in an id") << AppRoutes::conversation(QStringLiteral("a/details")) << "/chat/c/a%2Fdetails";
        // A bare question mark would start the query and take /trash out of the path.
        QTest::newRow("query in an id") << AppRoutes::trash(QStringLiteral("7?x=1")) << "/files/space/7%3Fx%3D1/trash";
        // A bare ampersand would end the value at 9 and add a second folder parameter.
        QTest::newRow("ampersand in a folder id")
            << AppRoutes::folder(QStringLiteral("7"), QStringLiteral("9&folder=1")) << "/files/space/7?folder=9%26folder%3D1";
        // The percent sign has to be encoded too, or it would be read as the start of an escape; a
        // bare hash would start the fragment.
        QTest::newRow("percent and hash") << AppRoutes::conversation(QStringLiteral("50%#x")) << "/chat/c/50%25%23x";
        // Escapes are made per UTF-8 byte: the first three letters take two bytes each (ż is C5
        // BC), while the ASCII w stays as it is.
        QTest::newRow("non-ASCII") << AppRoutes::conversation(QStringLiteral("żółw")) << "/chat/c/%C5%BC%C3%B3%C5%82w";
    }

    void encodedIds()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }
};

QTEST_GUILESS_MAIN(RedirectTest)
#include "test_redirect.moc"
