#pragma once
// The desktop attach dialog's side, for QML: the places for files and their folders walked through
// (the own place opened once, as soon as the places are known), the files chosen across every folder
// in the order they were chosen, the table of the folder shown with its search, and the summary and
// label of the add button. Nothing is uploaded: the chosen files go back to the composer as they are.

#include "desktop/files/desktop_files.h"
#include "features/files/files_screens.h"

namespace vq {

class DesktopAttachModel : public vq::FilesScreenModel {
    Q_OBJECT
    // The place shown (empty: the list of places) and its folder (empty: the place's root).
    Q_PROPERTY(QString place READ place NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    // The search, trimmed and in lower case.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool placesKnown READ placesKnown NOTIFY changed)
    // [{id, title, icon, numberLabel}]
    Q_PROPERTY(QVariantList places READ places NOTIFY changed)
    // [{label, place, folder}]: All places, the place, its folders down to the one shown.
    Q_PROPERTY(QVariantList crumbs READ crumbs NOTIFY changed)
    // "loading", "failed", "empty" or "rows".
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // [{id, name, folder, icon, hasThumbnail, kind, size, modified, checked, label}] of the shown items.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
public:
    using FilesScreenModel::FilesScreenModel;

    QString place() const { return m_place; }
    QString folder() const { return m_folder; }
    QString query() const { return m_query; }
    void setQuery(const QString &text);
    bool placesKnown() const;
    QVariantList places() const;
    QVariantList crumbs() const;
    QString shows() const;
    QString failure() const;
    QVariantList rows() const;
    bool loadingMore() const;
    int count() const { return int(m_chosen.count()); }
    QString summary() const;
    QString addLabel() const;

    // {type, modified}: the table's optional columns in a body this wide.
    Q_INVOKABLE QVariantMap columns(double bodyWidth) const;
    // Goes to a place's folder (empty place: the list of places); the search empties, the choice stays.
    Q_INVOKABLE void go(const QString &place, const QString &folder);
    // A folder opens; a file is chosen, or unchosen when it was.
    Q_INVOKABLE void tap(const QString &nodeId);
    Q_INVOKABLE void load();
    Q_INVOKABLE void loadMore();
    // The chosen files in the order they were chosen: [{id, name, sizeBytes?, mime?}].
    Q_INVOKABLE QVariantList chosenNodes() const;
    const ChosenFiles &chosen() const { return m_chosen; }

Q_SIGNALS:
    // The search field is to be emptied.
    void clearSearch();

protected:
    void started() override;

private:
    void openOwnPlace();
    void follow();
    std::optional<FileSpace> currentPlace() const;

    QString m_place;
    QString m_folder;
    QString m_query;
    bool m_openedOwn = false;
    ChosenFiles m_chosen;
    Watch<FileSpacesController> m_spaces;
    Watch<FolderController> m_shown;
    TaskGuard m_tasks;
};

} // namespace vq
