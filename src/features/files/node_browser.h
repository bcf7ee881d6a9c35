#pragma once
// The node browser of the pickers other screens open as a panel: choosing the destination folder of a
// move (never the moved node itself), or choosing files of the user's spaces for a message, across
// folders and spaces, in the order they were chosen. It reads the space list and asks the files API for
// the pages of the open folder itself; every load starts a new request family, so the answers of a
// folder the user has left change nothing.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/files/file_spaces.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace vq {

class AppLocalizations;
class ChatActions;
class Texts;

class NodeBrowserModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Set by the picker before it completes.
    Q_PROPERTY(bool pickingFiles MEMBER m_pickingFiles NOTIFY changed)
    Q_PROPERTY(QString excludedId MEMBER m_excludedId NOTIFY changed)
    Q_PROPERTY(QString pickerTitle MEMBER m_pickerTitle NOTIFY changed)
    Q_PROPERTY(QString conversationName MEMBER m_conversationName NOTIFY changed)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY changed)
    Q_PROPERTY(bool spaceOpen READ spaceOpen NOTIFY changed)
    // The field is bound to the open folder: a new key empties it.
    Q_PROPERTY(QString searchKey READ searchKey NOTIFY changed)
    // "spaces", "loading", "failed", "rows" or "empty".
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // [{spaceId, title, numberLabel}], empty while the spaces are not loaded.
    Q_PROPERTY(QVariantList spaceRows READ spaceRows NOTIFY changed)
    // Node rows (see nodeRowOf) with "selected".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(QString moreFailure READ moreFailure NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)
    Q_PROPERTY(QString total READ total NOTIFY changed)
public:
    struct Inputs {
        Watch<FileSpacesController> spaces;
        Observable<std::shared_ptr<FilesApi>> &api;
        Texts &texts;
        PlatformCapabilities platform;
    };
    static Inputs inputsOf(Scope &scope);

    explicit NodeBrowserModel(QObject *parent = nullptr);
    ~NodeBrowserModel() override;
    void setInputs(Inputs inputs);

    QString title() const;
    QString subtitle() const;
    bool showsBack() const;
    bool spaceOpen() const { return m_space.has_value(); }
    QString searchKey() const;
    QString shows() const;
    QString failure() const;
    QString emptyText() const;
    QVariantList spaceRows() const;
    QVariantList rows() const;
    bool loadingMore() const { return m_loadingMore; }
    QString moreFailure() const;
    QString buttonLabel() const;
    bool buttonEnabled() const;
    QString total() const;
    // The nodes shown, after the exclusion, the folder rule and the search.
    QList<FileNode> shownNodes() const;
    QList<FileNode> selection() const { return m_selection; }

    Q_INVOKABLE void openSpace(const QString &spaceId);
    // A folder is entered; a file (when picking files) is chosen or left.
    Q_INVOKABLE void tap(const QString &nodeId);
    Q_INVOKABLE void back();
    Q_INVOKABLE void search(const QString &typed);
    Q_INVOKABLE void load();
    Q_INVOKABLE void loadMore();
    // The folder picker's answer: {spaceId, parentId} (parentId empty: the top of the space).
    Q_INVOKABLE QVariantMap target() const;
    // The node file picker's answer: the chosen files as {id, name, sizeBytes, mime, hasThumbnail}.
    Q_INVOKABLE QVariantList chosen() const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    enum class FirstPage { none, pending, failed, arrived };
    const AppLocalizations &l10n() const;
    void openPersonalOnce();
    Task<> loadFirst();
    Task<> loadNext();
    std::optional<QString> innermost() const;

    bool m_pickingFiles = false;
    QString m_excludedId;
    QString m_pickerTitle;
    QString m_conversationName;
    std::optional<Inputs> m_in;
    std::optional<FileSpace> m_space;
    QList<FileNode> m_path;
    QList<FileNode> m_selection;
    FirstPage m_first = FirstPage::none;
    QList<FileNode> m_firstItems;
    std::optional<ApiException> m_firstFailure;
    std::optional<ApiException> m_moreFailure;
    QList<FileNode> m_further;
    std::optional<QString> m_nextCursor;
    bool m_loadingMore = false;
    bool m_ownSpaceOpened = false;
    QString m_query;
    TaskGuard m_tasks;
    // One family per folder load: leaving the folder drops the answers of its requests.
    LatestRequest m_loads{m_tasks};
    std::optional<RequestTicket> m_load;
};

// The conversations a file can be sent into, for the conversation picker: the chat's list in its
// order, kept current while the picker is open.
class ConversationPickModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // [{id, name, numberLabel, group}].
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit ConversationPickModel(QObject *parent = nullptr);
    void setChat(ChatActions &chat);
    QVariantList rows() const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    ChatActions *m_chat = nullptr;
};

} // namespace vq
