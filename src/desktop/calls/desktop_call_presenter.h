#pragma once
// The one main window shows the workspace, the compact incoming-call card or the mini call window:
// DesktopWindowMode says which. The call presenter alone changes it; the frame hides the page (alive,
// at its normal size) while the mode is not normal. Deciding the mode from the call comes with the
// compact call views; until then the mode only changes when it is set.

#include "core/scope/scope.h"
#include "desktop/window/desktop_window.h"

#include <QObject>

namespace vq {

class DesktopCallPresenter : public QObject {
    Q_OBJECT
    // The mode's name ("normal", "incoming", "mini") for the frame, and whether it is normal.
    Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
    Q_PROPERTY(bool normal READ normal NOTIFY modeChanged)
public:
    explicit DesktopCallPresenter(QObject *parent = nullptr);

    DesktopWindowMode mode() const { return m_mode; }
    QString modeName() const;
    bool normal() const { return m_mode == DesktopWindowMode::normal; }
    // Announces a change only.
    void setMode(DesktopWindowMode mode);

Q_SIGNALS:
    void modeChanged();

private:
    DesktopWindowMode m_mode = DesktopWindowMode::normal;
};

// Kept for the process; the frame creates it with its first frame.
extern const Provider<DesktopCallPresenter> desktopCallPresenterProvider;

} // namespace vq
