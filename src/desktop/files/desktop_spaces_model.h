#pragma once
// The desktop's list of places for files, for QML: the files area's view of the places (loading,
// failed, ready) with the entries of desktopSpaceItems for the place and page the area shows.

#include "features/files/files_screens.h"

namespace vq {

class DesktopSpacesModel : public vq::FilesRootModel {
    Q_OBJECT
    // The place the area shows (empty: none), and whether it shows that place's trash.
    Q_PROPERTY(QString selectedSpaceId READ selectedSpaceId WRITE setSelectedSpaceId NOTIFY changed)
    Q_PROPERTY(bool trashShown READ trashShown WRITE setTrashShown NOTIFY changed)
    // [{kind: "heading" | "place" | "divider", icon, title, subtitle, hasUsage, usage, selected, location}]
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
public:
    using FilesRootModel::FilesRootModel;

    QString selectedSpaceId() const { return m_selected; }
    void setSelectedSpaceId(const QString &id);
    bool trashShown() const { return m_trash; }
    void setTrashShown(bool shown);
    QVariantList items() const;

private:
    QString m_selected;
    bool m_trash = false;
};

} // namespace vq
