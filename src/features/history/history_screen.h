#pragma once
// What the history screen and the call detail show and do, for QML. The history screen shows the one
// call history both layouts read (call_history.h: pages 1 to n of the call list, read when first
// watched, every 15 seconds, on refresh and on "Show more" with one page more), groups the calls by
// day, filters the missed ones, names each call's other side from the team and the client book, and
// calls back. The call detail shows one call with its earlier calls of the same number.

#include "core/scope/scope.h"
#include "features/contacts/directory.h"
#include "features/history/call_history.h"
#include "features/history/history_records.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace vq {

class AppLocalizations;
class AuthController;
class Clock;
class PhoneController;
class Texts;

// The calls as the detail page gets them through the router: the call and its earlier calls, as the
// stored JSON form.
QVariantMap callDetailExtra(const HistoryCall &call, const QList<HistoryCall> &list);
// Calls in that stored JSON form, as both layouts hand them to a call's page, and read back: one call
// (none when it does not read), or a list (the calls that read, in order).
QVariantList historyCallsJson(const QList<HistoryCall> &calls);
std::optional<HistoryCall> historyCallOf(const QVariant &value);
QList<HistoryCall> historyCallsOf(const QVariant &list);
// The time of day a call started, in the language's way ("14:05").
QString callTimeOfDay(const AppLocalizations &l10n, const HistoryCall &call);

class HistoryScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool missedOnly READ missedOnly WRITE setMissedOnly NOTIFY changed)
    // The filter chips show once a call is loaded or the Missed filter is on.
    Q_PROPERTY(bool chips READ chips NOTIFY changed)
    Q_PROPERTY(int missedCount READ missedCount NOTIFY changed)
    // "3 missed", or empty for none.
    Q_PROPERTY(QString missedLabel READ missedLabel NOTIFY changed)
    // The notice of a failed load, or empty.
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool sourceUnavailable READ sourceUnavailable NOTIFY changed)
    // "loading", "empty" or "rows".
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    // The note under the placeholders while the phone connects, or empty.
    Q_PROPERTY(QString connectingNote READ connectingNote NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY changed)
    // [{header}] or [{id, title, extension, avatarName, isClient, description, missed, outgoing, time,
    // label, callable, callTip, divided}].
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool showMore READ showMore NOTIFY changed)
    Q_PROPERTY(bool canDial READ canDial NOTIFY changed)
public:
    struct Inputs {
        Watch<CallHistoryController> history;
        Watch<Team> team;
        Watch<ClientContacts> clients;
        PhoneController &phone;
        AuthController &auth;
        Texts &texts;
        std::shared_ptr<Clock> clock;
        bool desktop = true;
    };
    static Inputs inputsOf(Scope &scope);
    static constexpr std::chrono::milliseconds refreshInterval = CallHistoryController::pollInterval;

    explicit HistoryScreenModel(QObject *parent = nullptr);
    void setInputs(Inputs inputs);

    bool missedOnly() const { return m_missedOnly; }
    void setMissedOnly(bool on);
    bool chips() const;
    int missedCount() const;
    QString missedLabel() const;
    QString failure() const;
    bool sourceUnavailable() const { return !history().available; }
    QString shows() const;
    QString connectingNote() const;
    QString emptyTitle() const;
    QString emptyBody() const;
    QVariantList rows() const;
    bool showMore() const;
    bool canDial() const;
    int pages() const;
    std::optional<QList<HistoryCall>> calls() const;

    // Reads the pages loaded now again (pull-to-refresh, "Try again").
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void callBack(const QString &id);
    // The router's extra value of the call's detail page.
    Q_INVOKABLE QVariantMap detailOf(const QString &id) const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    const AppLocalizations &l10n() const;
    QList<HistoryCall> shown() const;
    std::optional<HistoryCall> callOf(const QString &id) const;
    std::optional<CallParty> partyOf(const HistoryCall &call) const;
    // The shared history's state; an empty one before the inputs are set.
    const CallHistoryState &history() const;

    std::optional<Inputs> m_in;
    bool m_missedOnly = false;
};

// The call detail page: one call, Call and Copy number, its facts and its earlier calls.
class CallDetailModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The router's extra value: {call, earlier}.
    Q_PROPERTY(QVariantMap extra READ extra WRITE setExtra NOTIFY changed)
    // {title, number, avatarName, hasNumber, direction, when, duration, earlier: [{outgoing, missed, when,
    // description}]}.
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
    Q_PROPERTY(bool canDial READ canDial NOTIFY changed)
public:
    explicit CallDetailModel(QObject *parent = nullptr);
    // Tests pass what QML takes from the engine's scope.
    void setInputs(PhoneController &phone, Texts &texts, std::shared_ptr<Clock> clock);

    QVariantMap extra() const { return m_extra; }
    void setExtra(const QVariantMap &extra);
    QVariantMap detail() const;
    bool canDial() const;

    Q_INVOKABLE void call();
    // Puts the number on the clipboard; the page shows the snack.
    Q_INVOKABLE void copyNumber();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // A short message for the snack bar.
    void message(const QString &text);

private:
    PhoneController *m_phone = nullptr;
    Texts *m_texts = nullptr;
    std::shared_ptr<Clock> m_clock;
    QVariantMap m_extra;
    std::optional<HistoryCall> m_call;
    QList<HistoryCall> m_earlier;
};

} // namespace vq
