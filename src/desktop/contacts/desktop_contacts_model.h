#pragma once
// The desktop contacts area, for QML: the team and client lists filtered as typed, one selected key
// shared by both tabs (the detail is looked up in the full lists, so it stays while a filter or the
// other tab hides its row and closes once the entry leaves its list), the detail pane with its facts,
// recent calls and actions, and the 5-second re-read of a team list that failed or whose live presence
// is not known yet. The lists are the contacts screen's (ContactsListsModel); this is their desktop
// placement.

#include "desktop/history/desktop_history.h"
#include "features/contacts/contacts_lists_model.h"
#include "features/history/history_records.h"

#include <QVariantList>
#include <QVariantMap>

namespace vq {

// Contact rows are rounded 10 on Windows and 12 elsewhere.
int desktopContactRowRadius(const PlatformCapabilities &platform);

class DesktopContactsModel : public vq::ContactsListsModel {
    Q_OBJECT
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
    struct Inputs : Common {
        Watch<TeamList> teamList;
        Watch<ClientContacts> clients;
        // The company's call history as loaded (newest first); empty while none is.
        std::function<QList<HistoryCall>()> calls;
        // The kind of a call as the history names it.
        std::function<QString(const AppLocalizations &, const HistoryCall &)> callKind;
        // The shared history the calls come from, kept loaded and polled while the area is shown;
        // none in tests that give the calls themselves.
        Watch<CallHistoryController> history = {};
    };
    static Inputs inputsOf(Scope &scope);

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

protected:
    void wire(Scope &scope) override { setInputs(inputsOf(scope)); }
    void follow() override;
    void reread() override;

private:
    const TeamMember *shownMember() const;
    const ClientContact *shownClient() const;
    QString chatPersonFor(const TeamMember &member) const;
    QVariantList recentSection(const QString &title, const QString &number) const;
    Task<> openDirect(QString personId, QString key);

    std::optional<Inputs> m_in;
    int m_tab = 0;
    QString m_filter;
    QString m_selected;
};

} // namespace vq
