#pragma once
// The desktop contacts area, for QML: the team and client lists filtered as typed, one selected key
// shared by both tabs (the detail is looked up in the full lists, so it stays while a filter or the
// other tab hides its row and closes once the entry leaves its list), the detail pane with its facts,
// recent calls and actions, and the 5-second re-read of a team list that failed or whose live presence
// is not known yet.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "desktop/history/desktop_history.h"
#include "features/contacts/directory.h"
#include "features/history/history_records.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vq {

class AppLocalizations;
class ChatActions;
class Clock;
class CollaborationController;
class PbxTheme;
class PhoneController;
class Texts;

// Contact rows are rounded 10 on Windows and 12 elsewhere.
int desktopContactRowRadius(const PlatformCapabilities &platform);

class DesktopContactsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // 0: team, 1: clients.
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY changed)
    Q_PROPERTY(int rowRadius READ rowRadius NOTIFY changed)
    // {shows: "loading"|"failed"|"rows", failure, count (team, once known), banner, bannerIcon,
    //  rows: [{key, title, suffix, presenceLabel, presenceColor, presenceShape, subtitle, selected, round,
    //          self, accessible}]}
    Q_PROPERTY(QVariantMap list READ list NOTIFY changed)
    // {kind: "none"|"member"|"client", title, round, presenceShape, presenceLabel, presenceColor, rest,
    //  canCall, showCall, showMessage, showCopy, sideBySide, sections: [{title, facts: [{label, value, emphasis}]}]}
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
public:
    struct Inputs {
        Watch<TeamList> teamList;
        Watch<Team> team;
        Watch<ColleaguePresenceController> presence;
        Watch<ClientContacts> clients;
        PhoneController &phone;
        CollaborationController &collaboration;
        // Asked for only while chat is usable.
        std::function<ChatActions &()> chat;
        Texts &texts;
        PbxTheme &theme;
        std::shared_ptr<Clock> clock;
        PlatformCapabilities platform;
        // The company's call history as loaded (newest first); empty while none is.
        std::function<QList<HistoryCall>()> calls;
        // The kind of a call as the history names it.
        std::function<QString(const AppLocalizations &, const HistoryCall &)> callKind;
        // The shared history the calls come from, kept loaded and polled while the area is shown;
        // none in tests that give the calls themselves.
        Watch<DesktopHistoryController> history = {};
    };
    static Inputs inputsOf(Scope &scope);
    static constexpr std::chrono::milliseconds rereadInterval{5000};

    explicit DesktopContactsModel(QObject *parent = nullptr);
    ~DesktopContactsModel() override;
    void setInputs(Inputs inputs);

    int tab() const { return m_tab; }
    void setTab(int tab);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    QString selectedKey() const { return m_selected; }
    int rowRadius() const;
    QVariantMap list() const;
    QVariantMap detail() const;

    Q_INVOKABLE void select(const QString &key);
    Q_INVOKABLE void retry();
    // The detail's actions, for the entry shown.
    Q_INVOKABLE void call();
    Q_INVOKABLE void writeMessage();
    Q_INVOKABLE void copyNumber();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void openConversation(const QString &path);
    void message(const QString &text);

private:
    const AppLocalizations &l10n() const;
    bool chatUsable() const;
    bool canDial() const;
    const TeamMember *shownMember() const;
    const ClientContact *shownClient() const;
    QString chatPersonFor(const TeamMember &member) const;
    QVariantList recentSection(const QString &title, const QString &number) const;
    void followPeople();
    void follow();
    void scheduleReread();
    void reread();
    Task<> openDirect(QString personId, QString key);

    std::optional<Inputs> m_in;
    int m_tab = 0;
    QString m_filter;
    QString m_selected;
    // The failure of the last read of each list, kept while a re-read runs so that the failure does not
    // give way to placeholder rows every 5 seconds; cleared when a list arrives.
    std::optional<ApiException> m_teamFailure;
    std::optional<ApiException> m_clientsFailure;
    bool m_followsPeople = false;
    std::optional<quint64> m_timer;
    TaskGuard m_tasks;
};

} // namespace vq
