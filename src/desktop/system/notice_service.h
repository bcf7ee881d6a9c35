#pragma once
// The system's notification service as WindowsDesktopSystem uses it: set up once, show a notice
// under the program's own id with up to two buttons, close it, and report clicks. The Windows form
// shows toasts; the form of this host speaks the freedesktop notification protocol over D-Bus.

#include "desktop/system/desktop_system.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/task.h"

namespace vq {

struct SystemNotice {
    QString id;
    QString title;
    QString body;
    bool silent = false;
    // In order: the first gives DesktopNoticeAction::answer, the second decline.
    QStringList buttons;
};

class NoticeService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Sets the service up under the application's name.
    virtual Task<> prepare(QString applicationName) = 0;
    virtual Task<> show(SystemNotice notice) = 0;
    // Closes the notice shown last under that id, when there is one.
    virtual Task<> close(QString id) = 0;

Q_SIGNALS:
    // The notice's body (open) or one of its buttons was clicked. Dismissing reports nothing.
    void activated(const QString &id, vq::DesktopNoticeAction action);
};

// Opens a file with the application the system associates with it.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // False when no application could be started for it.
    virtual Task<bool> open(QString path) = 0;
};

} // namespace vq
