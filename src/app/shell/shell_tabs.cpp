/*
 * Builds the shell's tabs and call segments afresh from the switches and counts passed in, and
 * resolves a path against them. Apart from the constant page list no state is kept, so a caller
 * has to ask again when an input changes. Selection and title both walk the tabs in order with
 * tabMatches, so they agree whenever some tab matches.
 */
#include "app/shell/shell_tabs.h"

#include "features/chat/data/collaboration_controller.h"

namespace vq {

const QList<QString> &callPages()
{
    static const QList<QString> pages{QStringLiteral("/history"), QStringLiteral("/dialer"),
                                      QStringLiteral("/conferences"), QStringLiteral("/voicemail"),
                                      QStringLiteral("/queues")};
    return pages;
}

bool isCallPage(const QString &path) { return callPages().contains(path); }

QList<ShellTab> shellTabs(const CollaborationState &collaboration, int chatUnread, int voicemailUnread)
{
    QList<ShellTab> tabs;
    if (collaboration.chatEnabled())
        tabs.append({QStringLiteral("/chat"), QStringLiteral("message-square"), QStringLiteral("tabChat"), chatUnread});
    // Carries the voicemail count because the voicemail page is one of the call pages this tab
    // stands for.
    tabs.append({QStringLiteral("/history"), QStringLiteral("phone"), QStringLiteral("tabCalls"), voicemailUnread});
    tabs.append({QStringLiteral("/contacts"), QStringLiteral("users"), QStringLiteral("tabContacts"), 0});
    if (collaboration.filesEnabled())
        tabs.append({QStringLiteral("/files"), QStringLiteral("folder"), QStringLiteral("tabFiles"), 0});
    tabs.append({QStringLiteral("/account"), QStringLiteral("user"), QStringLiteral("tabAccount"), 0});
    return tabs;
}

bool tabMatches(const ShellTab &tab, const QString &path)
{
    // The call pages share no prefix: a prefix test on "/history" would miss "/dialer".
    if (tab.location == QLatin1String("/history"))
        return isCallPage(path);
    // A plain prefix test: "/chat/12" selects "/chat". A new tab's location must therefore not
    // begin with another tab's.
    return path.startsWith(tab.location);
}

int selectedTab(const QList<ShellTab> &tabs, const QString &path)
{
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (tabMatches(tabs[i], path))
            return int(i);
    }
    // Also the answer for an empty list, so check the size before indexing with it.
    return 0;
}

QString shellTitleKey(const QList<ShellTab> &tabs, const QString &path)
{
    for (const ShellTab &tab : tabs) {
        if (tabMatches(tab, path))
            return tab.labelKey;
    }
    return QStringLiteral("tabCalls");
}

QList<CallSegment> callSegments(const QString &path, bool hasQueues, int voicemailUnread)
{
    QList<CallSegment> segments{{QStringLiteral("/history"), QStringLiteral("segmentHistory"), 0},
                                {QStringLiteral("/dialer"), QStringLiteral("segmentKeypad"), 0},
                                {QStringLiteral("/conferences"), QStringLiteral("segmentConferences"), 0},
                                {QStringLiteral("/voicemail"), QStringLiteral("segmentVoicemail"), voicemailUnread}};
    // The page on screen keeps its segment even while hasQueues is false.
    if (hasQueues || path == QLatin1String("/queues"))
        segments.append({QStringLiteral("/queues"), QStringLiteral("segmentQueues"), 0});
    return segments;
}

} // namespace vq
