#pragma once
// The desktop folder view's side, for QML: the folder screen's model with the search filter and the
// selected file, the table's rows (kind, size and date columns), the details panel of the selected
// file (kept while the filter hides its row), the breadcrumbs with their folder ids; the folder
// screen's actions (trash with Undo, move) close the panel when they succeed. Dropped files are
// uploaded into the folder shown, one after another.

#include "features/files/files_screens.h"

#include <QCoro/QCoroQmlTask>

namespace vq {

class DesktopFolderModel : public vq::FolderScreenModel {
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(QString selectedNodeId READ selectedNodeId WRITE setSelectedNodeId NOTIFY changed)
    // "My files", the place's title, or empty while the place is not known.
    Q_PROPERTY(QString placeTitle READ placeTitle NOTIFY changed)
    // [{id, name}] from the top of the place down to the folder shown; empty at the place's root.
    Q_PROPERTY(QVariantList trail READ trail NOTIFY changed)
    // The folder holds items (whether or not the filter shows them).
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY changed)
    // [{id, name, folder, icon, hasThumbnail, kind, size, modified, selected, label}] of the shown items.
    Q_PROPERTY(QVariantList tableRows READ tableRows NOTIFY changed)
    // The selected node while it is among the items: {id, name, folder, icon, hasThumbnail, details,
    // location, modified, addedBy}; empty otherwise.
    Q_PROPERTY(QVariantMap panel READ panel NOTIFY changed)
    // The place is known and takes changes.
    Q_PROPERTY(bool canDrop READ canDrop NOTIFY changed)
    Q_PROPERTY(QString dropLabel READ dropLabel NOTIFY changed)
    Q_PROPERTY(bool chatEnabled READ chatEnabled NOTIFY changed)
public:
    using FolderScreenModel::FolderScreenModel;

    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    QString selectedNodeId() const { return m_selected; }
    void setSelectedNodeId(const QString &id);
    QString placeTitle() const;
    QVariantList trail() const;
    bool hasItems() const;
    QVariantList tableRows() const;
    QVariantMap panel() const;
    bool canDrop() const;
    QString dropLabel() const;
    bool chatEnabled() const;

    // {type, modified, labelledButtons} for a main column this wide.
    Q_INVOKABLE QVariantMap columns(double mainColumnWidth) const;
    // Files dropped from the system ([{path, name, sizeBytes, mime}]); settles once each is queued.
    Q_INVOKABLE QCoro::QmlTask uploadDropped(const QVariantList &files);

protected:
    void started() override;
    void nodeLeft(const QString &nodeId) override;

private:
    std::optional<FileSpace> place() const;
    Task<> uploadFiles(QList<PickedFile> files);

    QString m_filter;
    QString m_selected;
    Watch<FileSpacesController> m_places;
};

} // namespace vq
