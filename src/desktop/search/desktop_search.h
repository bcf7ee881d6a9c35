#pragma once
// The desktop's global search (Ctrl+K, or the search opener of a list column): at most 5 conversations
// whose name matches and at most 5 colleagues whose name or number matches, in the order of their lists,
// never the user. DesktopSearchModel is the dialog's side: the query, the rows, the selection that the
// arrow keys move (wrapping) and typing resets, and choosing a row (a conversation's location for the
// router, or a call to the colleague).

#include "core/scope/scope.h"
#include "features/chat/data/chat_records.h"
#include "features/contacts/directory_records.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>

#include <functional>
#include <optional>
#include <variant>

namespace vq {

class ChatActions;
class CollaborationController;
class PhoneController;
class Team;
class Texts;

struct ConversationResult {
    Conversation conversation;
};
struct PersonResult {
    TeamMember member;
};
using DesktopSearchResult = std::variant<ConversationResult, PersonResult>;

inline constexpr qsizetype desktopSearchLimit = 5;

QList<DesktopSearchResult> desktopSearch(const QString &query, const QList<Conversation> &conversations,
                                         const QList<TeamMember> &colleagues);

class DesktopSearchModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // [{kind: "conversation" | "person", title (rich text, the match marked), plainTitle, subtitle,
    //   initials, group, presenceShape, selected}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int conversationCount READ conversationCount NOTIFY changed)
    Q_PROPERTY(int personCount READ personCount NOTIFY changed)
    // -1 without results.
    Q_PROPERTY(int selection READ selection NOTIFY changed)
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY changed)
    // The CSS of the marked part of a title ("font-weight:700;background-color:#...").
    Q_PROPERTY(QString markStyle MEMBER m_markStyle NOTIFY changed)
public:
    struct Inputs {
        CollaborationController &collaboration;
        std::function<ChatActions &()> chat;
        Watch<Team> team;
        PhoneController &phone;
        Texts &texts;
    };

    explicit DesktopSearchModel(QObject *parent = nullptr);
    static Inputs inputsOf(Scope &scope);
    void setInputs(Inputs inputs);

    void classBegin() override { }
    void componentComplete() override;

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QVariantList rows() const;
    int conversationCount() const;
    int personCount() const;
    int selection() const;
    bool nothingFound() const;

    Q_INVOKABLE void moveDown();
    Q_INVOKABLE void moveUp();
    Q_INVOKABLE void select(int index);
    // Chooses the result at index: a conversation gives its location (for the router to go to); a
    // colleague is called, giving an empty text. An index out of range gives an empty text.
    Q_INVOKABLE QString choose(int index);

Q_SIGNALS:
    void changed();

private:
    void recompute();

    std::optional<Inputs> m_in;
    QString m_query;
    QString m_markStyle = QStringLiteral("font-weight:700");
    int m_selected = 0;
    QList<DesktopSearchResult> m_results;
    QMetaObject::Connection m_chat;
};

} // namespace vq
