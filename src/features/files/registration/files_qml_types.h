#pragma once
// QML registration of the files screens' C++ side: the root, folder and trash models, the transfers
// strip, a message's attachment, the node browser, the thumbnail item and the file drop zone's intake.

#include "features/files/file_drop.h"
#include "features/files/files_screens.h"
#include "features/files/node_browser.h"
#include "features/files/thumbnails.h"
#include "features/files/transfer_views.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

// The shared bases, so that QML knows the properties and signals the screens inherit.
struct FilesScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::FilesScreenModel)
    QML_ANONYMOUS
};

struct NodeListModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::NodeListModel)
    QML_ANONYMOUS
};

struct TransferWidgetModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::TransferWidgetModel)
    QML_ANONYMOUS
};

struct FilesRootModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::FilesRootModel)
    QML_NAMED_ELEMENT(FilesRootModel)
};

struct FolderScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::FolderScreenModel)
    QML_NAMED_ELEMENT(FolderScreenModel)
};

struct TrashScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::TrashScreenModel)
    QML_NAMED_ELEMENT(TrashScreenModel)
};

struct TransfersStripModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::TransfersStripModel)
    QML_NAMED_ELEMENT(TransfersStripModel)
};

struct MessageAttachmentModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::MessageAttachmentModel)
    QML_NAMED_ELEMENT(MessageAttachmentModel)
};

struct DownloadFailureWatchForeign {
    Q_GADGET
    QML_FOREIGN(vq::DownloadFailureWatch)
    QML_NAMED_ELEMENT(DownloadFailureWatch)
};

struct NodeBrowserModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::NodeBrowserModel)
    QML_NAMED_ELEMENT(NodeBrowserModel)
};

struct ConversationPickModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ConversationPickModel)
    QML_NAMED_ELEMENT(ConversationPickModel)
};

struct NodeThumbnailForeign {
    Q_GADGET
    QML_FOREIGN(vq::NodeThumbnail)
    QML_NAMED_ELEMENT(NodeThumbnail)
};

struct FileDropIntakeForeign {
    Q_GADGET
    QML_FOREIGN(vq::FileDropIntake)
    QML_NAMED_ELEMENT(FileDropIntake)
};

} // namespace vq::qml
