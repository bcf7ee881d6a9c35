/*
 * Turns requested locations into a stack of shown pages. go, push, replace and refresh send a
 * location through resolve(), which loops over the redirect rule and the route table until a
 * location may stand; replaceStack() then stores the new stack and signals the change. The getters
 * read the bottom or the top entry, so the stack must keep at least one.
 */
#include "app/router/app_router.h"

#include "app/router/app_location.h"
#include "app/router/app_routes.h"
#include "app/router/router_sources.h"

namespace vq {

AppRouter::AppRouter(RouterSources &sources, bool isDesktop, std::vector<Route> routes, RedirectRule redirect,
                     QObject *parent)
    : QObject(parent)
    , m_sources(sources)
    , m_isDesktop(isDesktop)
    , m_routes(std::move(routes))
    , m_redirect(std::move(redirect))
{
    // The router starts at "/", which no route answers; the redirect moves it on.
    m_stack.push_back(Entry{QStringLiteral("/"), {}, {}, {}, {}});
    // The placeholder entry gives resolve() a visible location to read on this first run. The
    // refresh signal is connected only afterwards, so a trigger cannot reach a half-built router.
    m_stack = {resolve(QStringLiteral("/"), QVariant())};
    connect(&m_sources, &RouterSources::refreshNeeded, this, [this] {
        ++m_refreshCount;
        Q_EMIT refreshCountChanged();
        refresh();
    });
}

QString AppRouter::location() const { return m_stack.front().location; }

QString AppRouter::visibleLocation() const { return top().location; }

QUrl AppRouter::pageUrl() const
{
    // An entry with an error carries an empty match, so the error is tested before the page name.
    // A matched page without a QML file gets the placeholder page.
    const Entry &entry = top();
    if (!entry.error.isEmpty())
        return m_pages.find(QStringLiteral("RouteErrorPage"));
    const QUrl url = m_pages.find(entry.match.page);
    return url.isEmpty() ? m_pages.find(QStringLiteral("PlaceholderPage")) : url;
}

AppRouter::Entry AppRouter::resolve(const QString &requested, const QVariant &extra)
{
    QString location = requested;
    // Each pass judges one location in a fixed order: the redirect rule, then the route's own
    // redirectTo, then a missing extra. The first to name a new location starts another pass, with
    // the same extra.
    for (int redirects = 0;;) {
        const AppLocation parsed = AppLocation::parse(location);
        RedirectInput input = m_sources.snapshot();
        input.isDesktop = m_isDesktop;
        input.visibleLocation = m_stack.empty() ? QString() : visibleLocation();
        input.rememberedLocation = m_remembered;
        const RedirectOutcome outcome = m_redirect(parsed.path, input);
        if (outcome.remember)
            m_remembered = *outcome.remember;

        std::optional<QString> next = outcome.location;
        const std::optional<RouteMatch> match = matchRoute(m_routes, parsed.path);
        if (!next && match && !match->redirectTo.isEmpty())
            next = match->redirectTo;
        // A page that needs an extra of its type is never built without one.
        if (!next && match && !match->extraType.isEmpty() && extra.metaType().name() != match->extraType)
            next = match->withoutExtra;
        if (!next) {
            Entry entry{location, extra, parsed.queryParameters(), match.value_or(RouteMatch{}), QString()};
            if (!match)
                entry.error = QStringLiteral("no route for ") + location;
            return entry;
        }
        // With a limit of 5 the sixth redirect ends in an error entry, so two rules that point at
        // each other cannot loop for ever.
        if (++redirects > redirectLimit)
            return Entry{location, extra, {}, {}, QStringLiteral("too many redirects from ") + requested};
        location = *next;
    }
}

void AppRouter::replaceStack(std::vector<Entry> stack)
{
    // Query and match follow from the location and the fixed route table, so they are not
    // compared. The stack is stored even when equal; only the signal is held back.
    const bool same = stack.size() == m_stack.size()
        && std::equal(stack.begin(), stack.end(), m_stack.begin(), [](const Entry &a, const Entry &b) {
                          return a.location == b.location && a.extra == b.extra && a.error == b.error;
                      });
    m_stack = std::move(stack);
    if (!same)
        Q_EMIT locationChanged();
}

void AppRouter::go(const QString &location, const QVariant &extra) { replaceStack({resolve(location, extra)}); }

void AppRouter::push(const QString &location, const QVariant &extra)
{
    // Resolved while the old stack is still in place, so the rule sees the page below the push as
    // the visible one.
    Entry entry = resolve(location, extra);
    // A push that was redirected goes where the redirect says, in place of the stack.
    if (entry.location != location || !entry.error.isEmpty()) {
        replaceStack({std::move(entry)});
        return;
    }
    std::vector<Entry> stack = m_stack;
    stack.push_back(std::move(entry));
    replaceStack(std::move(stack));
}

void AppRouter::pop()
{
    if (!canPop())
        return;
    std::vector<Entry> stack = m_stack;
    stack.pop_back();
    replaceStack(std::move(stack));
}

void AppRouter::replace(const QString &location, const QVariant &extra)
{
    if (!canPop()) {
        go(location, extra);
        return;
    }
    std::vector<Entry> below = m_stack;
    below.pop_back();
    Entry entry = resolve(location, extra);
    if (entry.location != location || !entry.error.isEmpty()) {
        replaceStack({std::move(entry)});
        return;
    }
    below.push_back(std::move(entry));
    replaceStack(std::move(below));
}

void AppRouter::refresh()
{
    // Replacing the stack emits locationChanged, and a handler may bring another refresh. Such a
    // nested call only leaves a mark, and the running loop makes one more pass for however many
    // came in.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        m_refreshAgain = false;
        // The redirect judges what the user sees; the pages below stay when it lets it stand.
        const Entry &shown = top();
        // shown refers into m_stack, which replaceStack() overwrites, so it must not be used after
        // that call.
        Entry entry = resolve(shown.location, shown.extra);
        if (entry.location != shown.location || entry.error != shown.error)
            replaceStack({std::move(entry)});
    } while (m_refreshAgain);
    m_refreshing = false;
}

QString AppRouter::folderLocation(const QString &spaceId, const QString &folderId) const
{
    return AppRoutes::folder(spaceId, folderId.isEmpty() ? std::nullopt : std::optional<QString>(folderId));
}

QString AppRouter::trashLocation(const QString &spaceId) const { return AppRoutes::trash(spaceId); }

QString AppRouter::conversationLocation(const QString &id) const { return AppRoutes::conversation(id); }

} // namespace vq
