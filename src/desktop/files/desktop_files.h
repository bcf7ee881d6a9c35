#pragma once
// The texts and measures of the desktop files views: the usage line of a place ("1.5 of 10 GB"), the
// fill of its bar, the kind and details label of a node, the columns the folder table and the attach
// dialog's table keep at a width, the attach dialog's summary and add button, and the files the dialog
// has chosen, in the order they were chosen.

#include "features/files/files_records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace vq {

class AppLocalizations;

// "<used> of <quota>" ("z" in Polish); the used part loses its unit when both share one.
QString desktopUsage(const AppLocalizations &l10n, const FileSpace &space);
// Used over quota, 0 for a quota of 0, clamped to 0..1 (the bar's fill).
double desktopUsageFill(const FileSpace &space);

// One entry of the desktop's list of places: a group heading, a place (or the trash), or a divider.
struct SpaceItem {
    enum class Kind { heading, place, divider };
    Kind kind = Kind::place;
    QString icon;
    QString title;
    QString subtitle;
    // The usage bar's fill, on own places only.
    std::optional<double> usage;
    bool selected = false;
    // Where tapping the entry goes.
    QString location;
    friend bool operator==(const SpaceItem &, const SpaceItem &) = default;
};
// The own places ("My files", with their usage) under "Yours", the shared ones under "Shared", and
// the trash of the first own place; the entry of selectedSpaceId is selected, or the trash alone while
// it is shown.
QList<SpaceItem> desktopSpaceItems(const AppLocalizations &l10n, const QList<FileSpace> &spaces,
                                   const QString &selectedSpaceId, bool trashShown);

// "Folder"; for a file its extension in capitals when it has a short one, else "File".
QString desktopNodeKind(const AppLocalizations &l10n, const FileNode &node);
// The kind, then ", " and the size for a file whose size is known.
QString nodeDetailsLabel(const AppLocalizations &l10n, const FileNode &node);
// The size cell: "-" for a folder or an unknown size.
QString nodeSizeText(const AppLocalizations &l10n, const FileNode &node);

// What the folder view shows with its main column this wide.
struct FolderColumns {
    bool type = true;
    bool modified = true;
    // New folder and Upload with their labels (else icon buttons).
    bool labelledButtons = true;
    friend bool operator==(const FolderColumns &, const FolderColumns &) = default;
};
FolderColumns folderColumns(double mainColumnWidth);

// The attach dialog's panel in a window this wide, and the table's columns in a body this wide.
double attachPanelWidth(double windowWidth);
struct AttachColumns {
    bool type = true;
    bool modified = true;
    friend bool operator==(const AttachColumns &, const AttachColumns &) = default;
};
AttachColumns attachColumns(double bodyWidth);

// "No files chosen", else "2 files chosen, 3 MB" by the language's plural forms.
QString attachSummary(const AppLocalizations &l10n, qint64 count, qint64 totalBytes);
// "Add files" for none, else "Add 1 file", "Add 3 files".
QString attachButton(const AppLocalizations &l10n, qint64 count);

// The files chosen in the attach dialog: choosing again takes a file out, and choosing it once more
// puts it at the end.
class ChosenFiles {
public:
    void toggle(const FileNode &node);
    bool contains(const QString &id) const { return m_byId.contains(id); }
    qint64 count() const { return m_order.size(); }
    // Unknown sizes count as 0.
    qint64 totalBytes() const;
    QList<FileNode> nodes() const;

private:
    QList<QString> m_order;
    QHash<QString, FileNode> m_byId;
};

// What the attach dialog hands back to the composer; nothing when it was closed without a choice.
struct DesktopAttachNodes {
    QList<FileNode> nodes;
};
struct DesktopAttachUpload { };
struct DesktopAttachOpenFiles { };
using DesktopAttachChoice = std::variant<DesktopAttachNodes, DesktopAttachUpload, DesktopAttachOpenFiles>;

} // namespace vq
