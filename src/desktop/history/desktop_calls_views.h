#pragma once
// What the calls area of the wide workspace and its history table read, for QML.
//
// DesktopCallsAreaModel is the area's state while the calls section is shown: the selected call with
// the calls handed over with it, and missed-only; moving between the area's views keeps it, taps on
// the sub-navigation never clear the selection. Its sub-navigation observes single values: the missed
// count of the history (held only while the view is the history, so that elsewhere the history
// controller goes and stops polling), the unheard voicemail count, whether the user has queues and
// the callers waiting. Beside an open call it lists the recent calls.
//
// DesktopHistoryViewModel is the history table: the shared history filtered and searched, its day and
// call rows, the notice, banner, spinner and empty states, "Show more", calling back and opening a
// call with the list shown.

#include "core/scope/scope.h"
#include "features/contacts/directory.h"
#include "features/history/history_records.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vq {

class Clock;
class CallHistoryController;
class PhoneController;
class QueueWorkController;
class Texts;
template <typename T> class Observable;

class DesktopCallsAreaModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // "history", "dialer", "conferences", "voicemail" or "queues" (the location's calls view).
    Q_PROPERTY(QString view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(bool missedOnly READ missedOnly WRITE setMissedOnly NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
    // The detail page's {call, earlier}: the call and the other calls with its number.
    Q_PROPERTY(QVariantMap detailExtra READ detailExtra NOTIFY selectionChanged)
    Q_PROPERTY(int missedCount READ missedCount NOTIFY missedCountChanged)
    Q_PROPERTY(int voicemailUnread READ voicemailUnread NOTIFY countsChanged)
    Q_PROPERTY(bool hasQueues READ hasQueues NOTIFY countsChanged)
    Q_PROPERTY(int waitingCallers READ waitingCallers NOTIFY countsChanged)
    // [{header}] or [{index, id, name, line, time, missed, incoming, selected, label}].
    Q_PROPERTY(QVariantList recentRows READ recentRows NOTIFY recentChanged)
public:
    struct Inputs {
        std::function<Watch<CallHistoryController>()> history;
        Watch<Team> team;
        Watch<ClientContacts> clients;
        Observable<int> &voicemailUnread;
        Observable<bool> &hasQueues;
        QueueWorkController &queues;
        Texts &texts;
        std::shared_ptr<Clock> clock;
    };
    static Inputs inputsOf(Scope &scope);

    explicit DesktopCallsAreaModel(QObject *parent = nullptr);
    ~DesktopCallsAreaModel() override;
    void setInputs(Inputs inputs);

    QString view() const { return m_view; }
    void setView(const QString &view);
    bool missedOnly() const { return m_missedOnly; }
    void setMissedOnly(bool on);
    bool hasSelection() const { return m_selected.has_value(); }
    QString selectedId() const { return m_selected ? m_selected->id : QString(); }
    QVariantMap detailExtra() const;
    int missedCount() const;
    int voicemailUnread() const;
    bool hasQueues() const;
    int waitingCallers() const;
    QVariantList recentRows() const;
    // Whether the history is held now (tests read it).
    bool watchesHistory() const { return bool(m_history); }

    // Opens a call's details with the list handed over ({call, list} of the history table, as the
    // stored JSON form).
    Q_INVOKABLE void show(const QVariantMap &open);
    // Opens the recent call at index of the loaded history, handing over the calls after it.
    Q_INVOKABLE void openRecent(int index);
    // The detail page's History button.
    Q_INVOKABLE void back();
    // {label, accessible} of a sub-navigation count: "3 not heard", "3 waiting", "3 missed".
    Q_INVOKABLE QString countText(const QString &item, int count) const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void viewChanged();
    void selectionChanged();
    void missedCountChanged();
    void countsChanged();
    void recentChanged();

private:
    void observeHistory();

    std::optional<Inputs> m_in;
    QString m_view = QStringLiteral("history");
    bool m_missedOnly = false;
    std::optional<HistoryCall> m_selected;
    QList<HistoryCall> m_handed;
    Watch<CallHistoryController> m_history;
    int m_lastWaiting = 0;
    QList<QMetaObject::Connection> m_historyLinks;
};

class DesktopHistoryViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool missedOnly READ missedOnly WRITE setMissedOnly NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY changed)
    // "spinner", "empty", "rows" or "" (only the notice).
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    // The notice of a failed load, or empty.
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY changed)
    // [{header}] or [{id, who, number, kind, time, length, missed, incoming, selected, callable,
    // callTip, label}].
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool showMore READ showMore NOTIFY changed)
    Q_PROPERTY(bool canCall READ canCall NOTIFY canCallChanged)
public:
    struct Inputs {
        Watch<CallHistoryController> history;
        Watch<Team> team;
        Watch<ClientContacts> clients;
        PhoneController &phone;
        Texts &texts;
        std::shared_ptr<Clock> clock;
    };
    static Inputs inputsOf(Scope &scope);

    explicit DesktopHistoryViewModel(QObject *parent = nullptr);
    void setInputs(Inputs inputs);

    bool missedOnly() const { return m_missedOnly; }
    void setMissedOnly(bool on);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QString selectedId() const { return m_selectedId; }
    void setSelectedId(const QString &id);
    QString shows() const;
    QString failure() const;
    bool unavailable() const;
    QString emptyTitle() const;
    QString emptyBody() const;
    QVariantList rows() const;
    bool showMore() const;
    bool canCall() const;

    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void callBack(const QString &id);
    // {call, list}: the call and the calls shown now, for the area's show().
    Q_INVOKABLE QVariantMap openArgs(const QString &id) const;
    Q_INVOKABLE double tableWidth(double available) const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void canCallChanged();

private:
    QList<HistoryCall> shown() const;
    std::optional<CallParty> partyOf(const HistoryCall &call) const;

    std::optional<Inputs> m_in;
    bool m_missedOnly = false;
    QString m_search;
    QString m_selectedId;
    bool m_canCall = false;
};

// The call detail page of the calls area: one call with its party, facts and course, and the other
// calls with its number among the calls handed over (a hidden number has none).
class DesktopCallDetailModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // {call, earlier} as the area gives it: the call and the other calls with its number.
    Q_PROPERTY(QVariantMap extra READ extra WRITE setExtra NOTIFY changed)
    // {name, numberLine, initials, hasNumber, direction, date, talkTime, stepOneTime, stepOneTitle,
    // stepOneDetail, stepTwoTitle, stepTwoDetail, same: [{text, talk}], firstCall}
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
    Q_PROPERTY(bool canCall READ canCall NOTIFY changed)
public:
    struct Inputs {
        Watch<Team> team;
        Watch<ClientContacts> clients;
        PhoneController &phone;
        Texts &texts;
    };
    static Inputs inputsOf(Scope &scope);

    explicit DesktopCallDetailModel(QObject *parent = nullptr);
    void setInputs(Inputs inputs);

    QVariantMap extra() const { return m_extra; }
    void setExtra(const QVariantMap &extra);
    QVariantMap detail() const;
    bool canCall() const;

    Q_INVOKABLE void call();
    // Copies the number; true when the page should confirm it.
    Q_INVOKABLE bool copyNumber();
    Q_INVOKABLE bool sideBySide(double bodyWidth) const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    std::optional<CallParty> party() const;

    std::optional<Inputs> m_in;
    QVariantMap m_extra;
    std::optional<HistoryCall> m_call;
    QList<HistoryCall> m_same;
};

} // namespace vq
