#pragma once
// The shortcut table as the shortcut list and dialog draw it: groups in order, each with its rows'
// label ids and key caps for the theme's platform.

#include <QObject>
#include <QStringList>
#include <QVariantList>

namespace vq {

class DesktopShortcutTable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // [{"title": group label id, "rows": [{"label": label id, "keys": [key caps]}]}], general, calls,
    // chat.
    Q_INVOKABLE QVariantList groups(bool isMac) const;
    // The key caps that open the shortcut list.
    Q_INVOKABLE QStringList listKeys(bool isMac) const;
};

} // namespace vq
