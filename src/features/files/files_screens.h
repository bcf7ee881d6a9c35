#pragma once
// What the files screens show and do, for QML: the files root (the user's spaces and the trash row),
// a folder of a space (its nodes page by page, the path back up, the usage, and every action on the
// folder and its nodes) and a space's trash (restoring nodes). The screens keep no state of their own:
// they read the space list, the folder controllers and the collaboration status. Every action that
// waits (a picker, a request) goes through the model's task guard, so a screen that is gone by then
// neither navigates nor shows a message.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/files/file_spaces.h"
#include "features/files/files_views.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroQmlTask>

#include <functional>
#include <optional>

namespace vq {

class AppLocalizations;
class ChatActions;
class FilePickers;
class Texts;

// What every files screen reads of the scope. Lists are watched only when a screen asks for them.
struct FilesScreenInputs {
    std::function<Watch<FileSpacesController>()> spaces;
    std::function<Watch<FolderController>(const FolderKey &)> folder;
    CollaborationController &collaboration;
    CollaborationLinkController &link;
    TransferController &transfers;
    // Asked for only when a file goes into a conversation, or the conversations are listed.
    std::function<ChatActions &()> chat;
    std::function<FilePickers &()> pickers;
    Texts &texts;
    PlatformCapabilities platform;

    static FilesScreenInputs of(Scope &scope);
};

// A node as a row of a list: {id, name, folder, icon, details, label, hasThumbnail, moreLabel,
// restoreLabel}.
QVariantMap nodeRowOf(const AppLocalizations &l10n, const FileNode &node);

// The part every files screen model shares: its inputs (taken from the engine's scope when QML made
// it), the texts, and the message signal.
class FilesScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
public:
    explicit FilesScreenModel(QObject *parent = nullptr);
    ~FilesScreenModel() override;
    // Tests pass what QML takes from the engine's scope.
    void setInputs(FilesScreenInputs inputs);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // A snack message; with an action label, the action (kind: "undo" with the node id, "conversation"
    // with its id) runs when the user taps it.
    void message(const QString &text, const QString &actionLabel, const QString &actionKind,
                 const QString &actionArgument);

protected:
    virtual void started() { }
    // A message without an action.
    void say(const QString &text) { Q_EMIT message(text, {}, {}, {}); }
    const AppLocalizations &l10n() const;
    bool desktop() const { return m_in->platform.isDesktop(); }

    std::optional<FilesScreenInputs> m_in;
};

class FilesRootModel : public vq::FilesScreenModel {
    Q_OBJECT
    // A FilesViewKind name: "notice", "noActor", "linkUnavailable", "failed", "linkPending", "loading",
    // "empty" or "ready".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // "noCertificate" or "certificateChanged".
    Q_PROPERTY(QString linkFailure READ linkFailure NOTIFY changed)
    // [{spaceId, title, numberLabel, usage, fill, danger, meter, icon, tone, label}].
    Q_PROPERTY(QVariantList yours READ yours NOTIFY changed)
    Q_PROPERTY(QVariantList shared READ shared NOTIFY changed)
    // {spaceId, text, count, label}, or empty without a personal space.
    Q_PROPERTY(QVariantMap trash READ trash NOTIFY changed)
    // The space the files area shows when the location names none: the first personal space, else the
    // first space; empty unless ready.
    Q_PROPERTY(QString firstSpaceId READ firstSpaceId NOTIFY changed)
public:
    using FilesScreenModel::FilesScreenModel;

    QString kind() const;
    QString failure() const;
    QString linkFailure() const;
    QVariantList yours() const { return rows(true); }
    QVariantList shared() const { return rows(false); }
    QVariantMap trash() const;
    QString firstSpaceId() const;
    const FilesView &view() const { return m_view; }

    Q_INVOKABLE void load();

protected:
    void started() override;

private:
    void follow();
    QVariantList rows(bool personal) const;

    FilesView m_view;
    Watch<FileSpacesController> m_spaces;
    Watch<FolderController> m_trash;
};

// The part the folder and trash screens share: one folder controller, its rows, the list's state.
class NodeListModel : public vq::FilesScreenModel {
    Q_OBJECT
    Q_PROPERTY(QString spaceId READ spaceId WRITE setSpaceId NOTIFY changed)
    // "rows", "empty", "loading" or "failed".
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // The notice above a list kept after a failed reload; empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
public:
    using FilesScreenModel::FilesScreenModel;

    QString spaceId() const { return m_spaceId; }
    void setSpaceId(const QString &id) { m_spaceId = id; }
    QString shows() const;
    QString failure() const;
    virtual QString notice() const;
    QVariantList rows() const;
    bool loadingMore() const;
    FolderController *folder() const { return m_folder.get(); }

    Q_INVOKABLE void load();
    Q_INVOKABLE void loadMore();

protected:
    virtual FolderKey key() const = 0;
    void started() override;
    std::optional<FileNode> node(const QString &id) const;
    // A conflict reloads the list at once; then the message for the failure.
    QString failureOf(const ApiException &error, const std::optional<FileNode> &on);
    // Restores the node; restored: the message once done (none when empty).
    Task<> restoreNode(FileNode node, QString restored);

    QString m_spaceId;
    Watch<FolderController> m_folder;
    TaskGuard m_tasks;
};

class FolderScreenModel : public vq::NodeListModel {
    Q_OBJECT
    // Empty: the top level of the space.
    Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY changed)
    Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool writable READ writable NOTIFY changed)
    Q_PROPERTY(bool atTop READ atTop NOTIFY changed)
    // "<used> of <quota>", shown in place of the breadcrumbs; empty when those show or no space is known.
    Q_PROPERTY(QString usage READ usage NOTIFY changed)
    // [{label, levels}] from the space down to the nearest parent.
    Q_PROPERTY(QVariantList crumbs READ crumbs NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY changed)
public:
    using NodeListModel::NodeListModel;

    QString folderId() const { return m_folderId; }
    void setFolderId(const QString &id) { m_folderId = id; }
    int depth() const { return m_depth; }
    void setDepth(int depth) { m_depth = depth; }
    QString title() const;
    bool writable() const;
    bool atTop() const { return m_folderId.isEmpty(); }
    QString usage() const;
    QVariantList crumbs() const;
    QString notice() const override;
    QString emptyTitle() const;
    QString emptyBody() const;

    // The add menu: its note (off the company network) and its entries {value, label, icon}.
    Q_INVOKABLE QString addNote() const;
    Q_INVOKABLE QVariantList addActions() const;
    // The node menu: {title, note, icon, actions: [{value, label, icon, destructive?, detail?}]}.
    Q_INVOKABLE QVariant nodeMenu(const QString &nodeId) const;
    Q_INVOKABLE QString moveTitle(const QString &nodeId) const;
    Q_INVOKABLE QString nodeName(const QString &nodeId) const;

    // A folder opens above this page; a file is downloaded and opened.
    Q_INVOKABLE void open(const QString &nodeId);
    // A breadcrumb that many levels above the current folder.
    Q_INVOKABLE void crumb(int levels);
    // kind: "file" or "photo"; each picked file is handed to the transfers in turn.
    Q_INVOKABLE void upload(const QString &kind);
    // These settle with an error text to show in the sheet, or an empty text when done.
    Q_INVOKABLE QCoro::QmlTask createFolder(const QString &name);
    Q_INVOKABLE QCoro::QmlTask rename(const QString &nodeId, const QString &name);
    // parentId empty: the top of that space.
    Q_INVOKABLE void move(const QString &nodeId, const QString &spaceId, const QString &parentId);
    Q_INVOKABLE void trash(const QString &nodeId);
    // Restores a node this screen moved to the trash.
    Q_INVOKABLE void undo(const QString &nodeId);
    Q_INVOKABLE void send(const QString &nodeId, const QString &conversationId, const QString &conversationName);

    Task<> uploadPicked(QString kind);
    Task<QString> createFolderNamed(QString name);
    Task<QString> renameNode(QString nodeId, QString name);

Q_SIGNALS:
    void openFolder(const QString &spaceId, const QString &folderId, int depth);
    // Replaces the navigation stack; folderId empty: the top of the space.
    void goToFolder(const QString &spaceId, const QString &folderId);
    void popPages(int count);

protected:
    FolderKey key() const override;
    void started() override;
    // A node of this folder went to the trash or was moved away (each layout may close what showed it).
    virtual void nodeLeft(const QString &nodeId) { Q_UNUSED(nodeId); }

private:
    std::optional<FileSpace> space() const;
    Task<> moveNode(FileNode node, std::optional<QString> parentId, QString spaceId);
    Task<> trashNode(FileNode node);
    // Runs a change that takes the node out of this folder: a refusal is said, a success is told to
    // nodeLeft; true when it succeeded.
    Task<bool> takeOut(Task<> change, FileNode node);
    Task<> sendNode(FileNode node, QString conversationId, QString conversationName);

    QString m_folderId;
    int m_depth = 0;
    Watch<FileSpacesController> m_spaces;
    // The nodes this screen moved to the trash, for Undo.
    QHash<QString, FileNode> m_trashed;
};

class TrashScreenModel : public vq::NodeListModel {
    Q_OBJECT
    Q_PROPERTY(QString lead READ lead NOTIFY changed)
public:
    using NodeListModel::NodeListModel;

    QString lead() const;
    QString notice() const override;
    Q_INVOKABLE void restore(const QString &nodeId);

protected:
    FolderKey key() const override { return FolderKey{m_spaceId, std::nullopt, true}; }
};

} // namespace vq
