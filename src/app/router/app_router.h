#pragma once
// The application's router: one per process. It keeps the stack of locations on screen, runs every
// navigation through the redirect rules and re-runs them on each refresh trigger of its sources.
//
// QML navigates by location:  AppRouter.navigate("/history") (or go),  AppRouter.push(folderLocation, depth)
// and shows AppRouter.pageUrl with AppRouter.params, .query and .extra.

#include "app/router/page_directory.h"
#include "app/router/redirect.h"
#include "app/router/route_table.h"
#include "core/scope/scope.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <vector>

namespace vq {

class RouterSources;

class AppRouter : public QObject {
    Q_OBJECT
    // The router's current location (the bottom of the stack), path and query.
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    // What the user sees: the pushed page on top, else the current location.
    Q_PROPERTY(QString visibleLocation READ visibleLocation NOTIFY locationChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY locationChanged)
    // The visible page: its type name, file, route pattern, path parameters, query parameters, extra,
    // its options and how it appears.
    Q_PROPERTY(QString page READ page NOTIFY locationChanged)
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY locationChanged)
    Q_PROPERTY(QString pattern READ pattern NOTIFY locationChanged)
    Q_PROPERTY(QVariantMap params READ params NOTIFY locationChanged)
    Q_PROPERTY(QVariantMap query READ query NOTIFY locationChanged)
    Q_PROPERTY(QVariant extra READ extra NOTIFY locationChanged)
    Q_PROPERTY(QVariantMap arguments READ arguments NOTIFY locationChanged)
    // The page type of the frame the visible page is shown in (its "frame" option), or empty.
    Q_PROPERTY(QString frame READ frame NOTIFY locationChanged)
    Q_PROPERTY(bool inShell READ inShell NOTIFY locationChanged)
    Q_PROPERTY(bool animated READ animated NOTIFY locationChanged)
    // Set when the location could not be shown: no route answers it, or the redirects went in circles.
    Q_PROPERTY(QString error READ error NOTIFY locationChanged)
    Q_PROPERTY(int refreshCount READ refreshCount NOTIFY refreshCountChanged)
    // Desktop (macOS, Windows) or phone layout; fixed for the life of the router.
    Q_PROPERTY(bool isDesktop READ isDesktop CONSTANT)
public:
    static constexpr int redirectLimit = 5;

    // routes: the table served; the desktop or the phone table in the application. redirect: the rules
    // every navigation passes.
    AppRouter(RouterSources &sources, bool isDesktop, std::vector<Route> routes, RedirectRule redirect,
              QObject *parent = nullptr);

    bool isDesktop() const { return m_isDesktop; }
    const std::vector<Route> &routes() const { return m_routes; }

    QString location() const;
    QString visibleLocation() const;
    bool canPop() const { return m_stack.size() > 1; }
    QString page() const { return top().match.page; }
    QUrl pageUrl() const;
    QString pattern() const { return top().match.pattern; }
    QVariantMap params() const { return top().match.params; }
    QVariantMap query() const { return top().query; }
    QVariant extra() const { return top().extra; }
    QVariantMap arguments() const { return top().match.arguments; }
    QString frame() const { return top().match.arguments.value(QStringLiteral("frame")).toString(); }
    bool inShell() const { return top().match.inShell; }
    bool animated() const { return top().match.transition == PageTransition::plain; }
    QString error() const { return top().error; }
    int refreshCount() const { return m_refreshCount; }
    std::optional<QString> rememberedLocation() const { return m_remembered; }

    // Replaces the stack with a location (after the redirect).
    Q_INVOKABLE void go(const QString &location, const QVariant &extra = QVariant());
    // The same as go().
    Q_INVOKABLE void navigate(const QString &location, const QVariant &extra = QVariant()) { go(location, extra); }
    // Shows a location above the current page.
    Q_INVOKABLE void push(const QString &location, const QVariant &extra = QVariant());
    // Leaves the pushed page on top; does nothing when none is pushed.
    Q_INVOKABLE void pop();
    // Shows a location in place of the page on top (Back then leads below it).
    Q_INVOKABLE void replace(const QString &location, const QVariant &extra = QVariant());
    // The file of a page type (for a frame that shows a page inside it), or an empty URL.
    Q_INVOKABLE QUrl pageUrlOf(const QString &page) const { return m_pages.find(page); }
    // The locations that carry server ids (AppRoutes), for pages; an empty folder id is the top level.
    Q_INVOKABLE QString folderLocation(const QString &spaceId, const QString &folderId = QString()) const;
    Q_INVOKABLE QString trashLocation(const QString &spaceId) const;
    Q_INVOKABLE QString conversationLocation(const QString &id) const;

    // Re-runs the redirect for what is shown (each refresh trigger does this).
    void refresh();

Q_SIGNALS:
    void locationChanged();
    void refreshCountChanged();

private:
    struct Entry {
        QString location;
        QVariant extra;
        QVariantMap query;
        RouteMatch match;
        QString error;
    };

    const Entry &top() const { return m_stack.back(); }
    // Follows the redirects from location to where it may stand.
    Entry resolve(const QString &location, const QVariant &extra);
    void replaceStack(std::vector<Entry> stack);

    RouterSources &m_sources;
    const bool m_isDesktop;
    const std::vector<Route> m_routes;
    const RedirectRule m_redirect;
    PageDirectory m_pages;
    std::vector<Entry> m_stack;
    std::optional<QString> m_remembered;
    int m_refreshCount = 0;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};

} // namespace vq
