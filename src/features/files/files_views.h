#pragma once
// The decisions and texts every files screen shares, kept apart from QML so that tables can test them:
// what the files area shows (FilesView), the icon and the short kind label of a file, the details line
// and the chat reference of a node, the status line of a transfer job, and the user's text of a failed
// files request or transfer.

#include "core/api_exception.h"
#include "features/chat/data/chat_records.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/files/file_spaces.h"
#include "features/files/files_records.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vq {

class AppLocalizations;

enum class FilesViewKind { notice, noActor, linkUnavailable, failed, linkPending, loading, empty, ready };

struct FilesView {
    FilesViewKind kind = FilesViewKind::loading;
    // The ordered spaces in ready; empty otherwise.
    QList<FileSpace> spaces;
    // The link in linkUnavailable.
    std::optional<LinkUnavailable> unavailableLink;
    // In failed: the failure came without an answer from the PBX.
    bool offline = false;

    // The first personal space, else the first space.
    std::optional<FileSpace> first() const;
};

// What the files area shows. The space list is read (and so created) only once the notice, the actor
// and the link allow files.
FilesView filesViewOf(const CollaborationState &collaboration, const CollaborationLink &link,
                      const std::function<const FileSpacesState &()> &spaces);
// The failure text of a first load: no connection when offline, else "Could not read the files.".
QString filesLoadFailure(const AppLocalizations &l10n, bool offline);

enum class FileIcon { folder, image, audio, video, spreadsheet, archive, document, generic };

// By the MIME type, tested case-sensitively; the folder icon for a folder.
FileIcon fileIconFor(const std::optional<QString> &mime, bool folder = false);
// The glyph's name in the icon font.
QString fileIconName(FileIcon icon);
// The extension in capitals ("PDF") when it is short and the dot neither starts nor ends the name.
std::optional<QString> fileKindLabel(const QString &name);

// The update day ("MMMd" in the language), preceded for a file with a size by its kind label and size.
QString nodeDetails(const AppLocalizations &l10n, const FileNode &node);
NodeRef nodeRefOf(const FileNode &node);
// "Folder" or "File", the name and the details, joined by ", ".
QString nodeAccessibleLabel(const AppLocalizations &l10n, const FileNode &node);

// A failed files request; node: the node acted on, when there is one.
QString filesErrorMessage(const AppLocalizations &l10n, bool desktop, const ApiException &error,
                          const std::optional<FileNode> &node = std::nullopt);
// The failure of a transfer job.
QString transferErrorMessage(const AppLocalizations &l10n, bool desktop, const Transfer &job);
// The status line of a job in the transfers strip.
QString transferStatusText(const AppLocalizations &l10n, bool desktop, const Transfer &job);

// The space's title as the screens show it: "My files" for a personal space.
QString spaceTitle(const AppLocalizations &l10n, const FileSpace &space);
// "<used> of <quota>".
QString spaceUsage(const AppLocalizations &l10n, const FileSpace &space);
// Used over quota within 0..1; 0 without a quota.
double spaceFill(const FileSpace &space);

} // namespace vq
