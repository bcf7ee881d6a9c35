#pragma once
// Finding a colleague to write to, for QML: the people picker (the search field's pause of 250 ms, one
// read of the PBX's chat people directory per query, kept per query while the picker lives, the user
// left out), the new conversation sheet that opens a direct conversation with a tapped person, and the
// new group screen that gathers a name and people within the group limit and creates the group.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_records.h"

#include <QHash>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

namespace vq {

class AppLocalizations;
class ChatApi;
class ChatController;
class CollaborationController;
class Texts;

// The people of one query as the picker holds them.
struct PeopleEntry {
    bool loading = true;
    // The failure's text; none while the entry holds people or loads.
    std::optional<QString> error;
    QList<Person> people;
    friend bool operator==(const PeopleEntry &, const PeopleEntry &) = default;
};

class PeoplePickerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The text last reported after a pause in typing, trimmed.
    Q_PROPERTY(QString query READ query NOTIFY changed)
    // Ids never listed (the members of a conversation, say).
    Q_PROPERTY(QStringList excluded READ excluded WRITE setExcluded NOTIFY changed)
    // "loading", "failed", "none" or "people".
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString noneText READ noneText NOTIFY changed)
    // [{id, name, number, detail, presence, accessibleName}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    struct Inputs {
        Observable<std::shared_ptr<ChatApi>> &api;
        CollaborationController &collaboration;
        Texts &texts;
        std::shared_ptr<Clock> clock;
    };
    static Inputs inputsOf(Scope &scope);

    static constexpr std::chrono::milliseconds pause{250};

    explicit PeoplePickerModel(QObject *parent = nullptr);
    ~PeoplePickerModel() override;
    void setInputs(Inputs inputs);

    QString query() const { return m_query; }
    QStringList excluded() const { return m_excluded; }
    void setExcluded(const QStringList &ids);
    QString content() const;
    QString errorText() const;
    QString noneText() const;
    QVariantList rows() const;
    // The listed person with this id.
    std::optional<Person> person(const QString &id) const;

    // Every change of the search field.
    Q_INVOKABLE void typed(const QString &text);
    // Reads the shown query again.
    Q_INVOKABLE void retry();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // The query was reported (after the pause).
    void reported(const QString &query);

private:
    const AppLocalizations &l10n() const;
    void report(const QString &query);
    void read(const QString &query);
    Task<> fetch(std::shared_ptr<ChatApi> api, QString query);
    const PeopleEntry *entry() const;
    QList<Person> listed() const;

    std::optional<Inputs> m_in;
    QString m_query;
    QStringList m_excluded;
    QHash<QString, PeopleEntry> m_entries;
    std::optional<Clock::TimerId> m_timer;
    TaskGuard m_tasks;
};

class NewConversationModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // The "New group" entry: not under the administrators' policy, and not while a query is typed.
    Q_PROPERTY(bool showsNewGroup READ showsNewGroup NOTIFY changed)
    // The id of the person being opened; empty while none is.
    Q_PROPERTY(QString opening READ opening NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    struct Inputs {
        ChatController &chat;
        CollaborationController &collaboration;
        Texts &texts;
    };
    static Inputs inputsOf(Scope &scope);

    explicit NewConversationModel(QObject *parent = nullptr);
    ~NewConversationModel() override;
    void setInputs(Inputs inputs);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool showsNewGroup() const;
    QString opening() const { return m_opening.value_or(QString()); }
    QString errorText() const { return m_error; }

    // Opens (creating when needed) the direct conversation; ignored while one is being opened.
    Q_INVOKABLE void open(const QString &personId);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // The conversation is ready: the sheet closes and goes to the location.
    void opened(const QString &location);

private:
    Task<> run(QString personId);

    std::optional<Inputs> m_in;
    QString m_query;
    std::optional<QString> m_opening;
    QString m_error;
    TaskGuard m_tasks;
};

class NewGroupModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    // [{id, name}] in the order chosen.
    Q_PROPERTY(QVariantList chosen READ chosen NOTIFY changed)
    Q_PROPERTY(QStringList chosenIds READ chosenIds NOTIFY changed)
    Q_PROPERTY(QString chosenLabel READ chosenLabel NOTIFY changed)
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    struct Inputs {
        ChatController &chat;
        CollaborationController &collaboration;
        Texts &texts;
    };
    static Inputs inputsOf(Scope &scope);

    explicit NewGroupModel(QObject *parent = nullptr);
    ~NewGroupModel() override;
    void setInputs(Inputs inputs);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QVariantList chosen() const;
    QStringList chosenIds() const;
    QString chosenLabel() const;
    QString createLabel() const;
    bool canCreate() const;
    bool creating() const { return m_creating; }
    QString errorText() const { return m_error; }

    // Adds the person (within the group limit) or removes a chosen one.
    void toggle(const Person &person);
    Q_INVOKABLE void toggleFrom(PeoplePickerModel *picker, const QString &personId);
    // Removes a chosen person.
    Q_INVOKABLE void remove(const QString &personId);
    Q_INVOKABLE void create();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void created(const QString &location);

private:
    const AppLocalizations &l10n() const;
    Task<> run();

    std::optional<Inputs> m_in;
    QString m_name;
    QList<Person> m_chosen;
    bool m_creating = false;
    QString m_error;
    TaskGuard m_tasks;
};

} // namespace vq
