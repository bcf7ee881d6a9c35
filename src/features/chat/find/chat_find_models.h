#pragma once
// What the mentions view and the chat search screen show and do, for QML. The mentions view reads the
// process's MentionsController; the search screen owns a ChatSearchController of its own, so that its
// query, filters and hits go when it closes.

#include "core/platform_capabilities.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/find/chat_search_controller.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>

#include <memory>
#include <optional>

namespace vq {

class AppLocalizations;
class ChatController;
class ChatJump;
class Clock;
class CollaborationController;
class MentionsController;
class Texts;

class MentionsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // "skeleton", "failed", "empty" or "rows".
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(int unread READ unread NOTIFY changed)
    Q_PROPERTY(bool canMarkAllRead READ canMarkAllRead NOTIFY changed)
    // [{name, group, unread, title, time, author, pieces, muted, accessibleName}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString myActorId READ myActorId NOTIFY changed)
public:
    struct Inputs {
        MentionsController &mentions;
        ChatJump &jump;
        CollaborationController &collaboration;
        Texts &texts;
        std::shared_ptr<Clock> clock;
    };
    static Inputs inputsOf(Scope &scope);

    explicit MentionsModel(QObject *parent = nullptr);
    ~MentionsModel() override;
    void setInputs(Inputs inputs);

    QString content() const;
    bool offline() const;
    int unread() const;
    bool canMarkAllRead() const;
    QVariantList rows() const;
    QString myActorId() const;

    Q_INVOKABLE void load();
    // Marks the mention read and opens its message at its place.
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void markAllRead();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void navigate(const QString &location);
    void message(const QString &text);

private:
    const AppLocalizations &l10n() const;
    Task<> runMarkAllRead();

    std::optional<Inputs> m_in;
    TaskGuard m_tasks;
};

class ChatSearchModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // "idle", "loading", "offline", "failed", "empty" or "hits".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString noResultsTitle READ noResultsTitle NOTIFY changed)
    Q_PROPERTY(bool filtersSet READ filtersSet NOTIFY changed)
    // [{author, time, runs: [{text, highlighted}], place, file, icon, selected, accessibleName}]
    Q_PROPERTY(QVariantList hits READ hits NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(int scope READ scope NOTIFY changed)
    Q_PROPERTY(QString personLabel READ personLabel NOTIFY changed)
    Q_PROPERTY(bool personSet READ personSet NOTIFY changed)
    Q_PROPERTY(QString conversationLabel READ conversationLabel NOTIFY changed)
    Q_PROPERTY(bool conversationSet READ conversationSet NOTIFY changed)
    Q_PROPERTY(QString dateLabel READ dateLabel NOTIFY changed)
    Q_PROPERTY(bool dateSet READ dateSet NOTIFY changed)
    Q_PROPERTY(int selected READ selected NOTIFY changed)
    // The hit beside the list: its conversation's name and the messages around it.
    Q_PROPERTY(QString contextTitle READ contextTitle NOTIFY changed)
    // "loading", "failed" or "rows".
    Q_PROPERTY(QString contextStatus READ contextStatus NOTIFY changed)
    // [{author, text, deleted, hit}], oldest first.
    Q_PROPERTY(QVariantList contextRows READ contextRows NOTIFY changed)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
    // While this device sees messages only from a moment on: the banner naming that moment; else empty.
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
public:
    struct Inputs {
        Observable<std::shared_ptr<ChatApi>> &api;
        ChatJump &jump;
        ChatController &chat;
        CollaborationController &collaboration;
        Texts &texts;
        std::shared_ptr<Clock> clock;
        PlatformCapabilities platform;
        // The moment this device's content starts while its access is limited; absent: never limited.
        Observable<std::optional<Timestamp>> *contentFrom = nullptr;
    };
    static Inputs inputsOf(Scope &scope);

    explicit ChatSearchModel(QObject *parent = nullptr);
    ~ChatSearchModel() override;
    void setInputs(Inputs inputs);
    ChatSearchController *controller() const { return m_search.get(); }

    QString status() const;
    QString countText() const;
    QString noResultsTitle() const;
    bool filtersSet() const { return m_search && m_search->state().hasFilters(); }
    QVariantList hits() const;
    bool loadingMore() const { return m_search && m_search->state().loadingMore; }
    int scope() const { return m_search ? int(m_search->state().scope) : 0; }
    QString personLabel() const;
    bool personSet() const { return m_search && m_search->state().person.has_value(); }
    QString conversationLabel() const;
    bool conversationSet() const { return m_search && m_search->state().conversation.has_value(); }
    QString dateLabel() const;
    bool dateSet() const { return m_search && m_search->state().period != SearchPeriod::any; }
    int selected() const;
    QString contextTitle() const;
    QString contextStatus() const;
    QVariantList contextRows() const;
    bool desktop() const { return m_in && m_in->platform.isDesktop(); }
    QString bannerText() const;

    Q_INVOKABLE void typed(const QString &text);
    Q_INVOKABLE void setScope(int scope);
    Q_INVOKABLE void search();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void select(int index);
    // Opens the hit in its conversation or thread.
    Q_INVOKABLE void open(int index);
    // Reads the people, then offers them through personOptions (a failure through message).
    Q_INVOKABLE void askPerson();
    // value: a person's id, or empty for anyone.
    Q_INVOKABLE void choosePerson(const QString &value);
    // [{value, label}]: all conversations (empty value), then each of the chat's.
    Q_INVOKABLE QVariantList conversationOptions() const;
    Q_INVOKABLE QString conversationSelected() const;
    Q_INVOKABLE void chooseConversation(const QString &value);
    // [{value, label}] of the four periods.
    Q_INVOKABLE QVariantList dateOptions() const;
    Q_INVOKABLE void choosePeriod(int period);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void navigate(const QString &location);
    void message(const QString &text);
    void personOptions(const QVariantList &options, const QString &selected);

private:
    const AppLocalizations &l10n() const;
    Task<> fetchPeople();
    std::optional<SearchHit> selectedHit() const;

    std::optional<Inputs> m_in;
    std::unique_ptr<ChatSearchController> m_search;
    QList<ActorRef> m_offered;
    TaskGuard m_tasks;
};

} // namespace vq
