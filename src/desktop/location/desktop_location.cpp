/*
 * Turns a router path into the record the desktop panes work from, and such a record back into the
 * path of the list under the open detail. parse splits the path into decoded segments, picks the
 * section or calls view by the first one, and reads the later ones by position. A first segment it
 * does not know, "history" among them, leaves the defaults: the calls section with its history
 * view. listRoute works from the fields alone, so a change to what parse fills in also changes
 * where it leads.
 */
#include "desktop/location/desktop_location.h"

#include "app/router/app_routes.h"

#include <QUrl>
#include <QUrlQuery>

namespace vq {

namespace {

// The path's segments, each decoded; empty segments (a trailing "/") are left out.
QStringList segmentsOf(const QUrl &url)
{
    // The encoded path is split first and decoded after, so an id that holds a slash stays one
    // segment: "/chat/c/a%2Fb" gives "chat", "c" and "a/b".
    QStringList segments;
    for (const QString &raw : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << QUrl::fromPercentEncoding(raw.toUtf8());
    return segments;
}

} // namespace

DesktopLocation DesktopLocation::parse(const QString &path)
{
    const QUrl url(path);
    const QStringList s = segmentsOf(url);
    DesktopLocation location;
    // value() gives an empty string for a missing segment, while s[n] needs the size test before
    // it.
    const QString first = s.value(0);
    if (first == QLatin1String("chat")) {
        location.section = DesktopSection::chat;
        if (s.size() >= 3 && s[1] == QLatin1String("c")) {
            location.conversationId = s[2];
            location.details = s.size() >= 4 && s[3] == QLatin1String("details");
            if (s.size() >= 5 && s[3] == QLatin1String("thread"))
                location.threadRootId = s[4];
        } else {
            location.newGroup = s.value(1) == QLatin1String("new-group");
            location.search = s.value(1) == QLatin1String("search");
        }
    } else if (first == QLatin1String("files")) {
        location.section = DesktopSection::files;
        if (s.size() >= 3 && s[1] == QLatin1String("space")) {
            location.spaceId = s[2];
            const QUrlQuery query(url);
            // A missing folder stays none, while "?folder=" gives a folder with empty text.
            if (query.hasQueryItem(QStringLiteral("folder")))
                location.folder = query.queryItemValue(QStringLiteral("folder"), QUrl::FullyDecoded);
            location.trash = s.size() >= 4 && s[3] == QLatin1String("trash");
        }
    } else if (first == QLatin1String("contacts")) {
        location.section = DesktopSection::contacts;
    } else if (first == QLatin1String("account")) {
        location.section = DesktopSection::settings;
    } else if (first == QLatin1String("call")) {
        location.section = DesktopSection::call;
        // Whatever follows "/call" sets transfer, so "/call/add" sets both transfer and add.
        location.transfer = s.size() >= 2;
        location.add = s.value(1) == QLatin1String("add");
    } else if (first == QLatin1String("dialer")) {
        // The section is left at its default, calls; this and the next three branches only choose
        // the view.
        location.callsView = DesktopCallsView::dialer;
    } else if (first == QLatin1String("conferences")) {
        location.callsView = DesktopCallsView::conferences;
    } else if (first == QLatin1String("voicemail")) {
        location.callsView = DesktopCallsView::voicemail;
    } else if (first == QLatin1String("queues")) {
        location.callsView = DesktopCallsView::queues;
    }
    return location;
}

QString DesktopLocation::listRoute() const
{
    switch (section) {
    case DesktopSection::chat:
        // A thread or the details pane closes to its conversation; a conversation without either
        // closes to the chat list.
        if (conversationId && (threadRootId || details))
            return AppRoutes::conversation(*conversationId);
        return QStringLiteral("/chat");
    case DesktopSection::calls:
        return QStringLiteral("/history");
    case DesktopSection::contacts:
        return QStringLiteral("/contacts");
    case DesktopSection::files:
        if (trash && spaceId)
            return AppRoutes::folder(*spaceId);
        return QStringLiteral("/files");
    case DesktopSection::settings:
        return QStringLiteral("/account");
    case DesktopSection::call:
        break;
    }
    return QStringLiteral("/call");
}

} // namespace vq
