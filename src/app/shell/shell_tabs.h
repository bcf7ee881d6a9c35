#pragma once
// The tabs of the phone shell, the call pages' switch and the shell's title: which exist, which one a
// location selects, and their counts. Texts are named by catalogue key; QML reads them.

#include <QList>
#include <QString>

namespace vq {

struct CollaborationState;

struct ShellTab {
    QString location;
    QString icon;
    QString labelKey;
    int badge = 0;
};

struct CallSegment {
    QString location;
    QString labelKey;
    int count = 0;
};

// The five call pages, in the order of the switch.
const QList<QString> &callPages();
bool isCallPage(const QString &path);

// Chat (when chat is on), Calls, Contacts, Files (when files are on), Account.
QList<ShellTab> shellTabs(const CollaborationState &collaboration, int chatUnread, int voicemailUnread);
// Calls matches exactly the call pages; every other tab any location under its own.
bool tabMatches(const ShellTab &tab, const QString &path);
// The first matching tab, else the first tab.
int selectedTab(const QList<ShellTab> &tabs, const QString &path);
// The label key of the first matching tab, else Calls.
QString shellTitleKey(const QList<ShellTab> &tabs, const QString &path);
// History, Keypad, Conferences, Voicemail, and Queues when the user has a queue or is on it.
QList<CallSegment> callSegments(const QString &path, bool hasQueues, int voicemailUnread);

} // namespace vq
