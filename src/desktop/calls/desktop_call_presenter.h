#pragma once
// What the desktop does around a call: it rings, asks for attention, raises the system's call notice
// with Answer and Decline, turns the one main window into the compact incoming-call card or the mini
// call window and back, hides the window again after a call that rang while it was hidden, and
// decides what closing the window means. Its state, DesktopWindowMode, is what the frame shows: the
// workspace, the card or the mini window. It has no view of its own and lives for the process.
//
// Its handlers are coroutines that wait for the window and are not serialised: a later phone change,
// window event or notice click may be handled while an earlier one waits. The one guard is that the
// card is only shown when the call still rings after the window was asked whether it is focused.

#include "core/scope/scope.h"
#include "core/task.h"
#include "core/task_guard.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/system/desktop_system.h"
#include "desktop/window/desktop_window.h"
#include "features/phone/phone_state.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vq {

class AppLocalizations;
class DesktopRingtone;
class PhoneController;

// The phone as the presenter sees it: the state now, its changes as (previous, next) pairs (the
// state when listening starts is not delivered), and the two operations of a ringing call.
class CallPresenterPhone : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual PhoneState state() const = 0;
    virtual void answer() = 0;
    virtual void reject() = 0;

Q_SIGNALS:
    void changed(const vq::PhoneState &previous, const vq::PhoneState &next);
};

// The phone controller as that port.
class ControllerCallPresenterPhone final : public CallPresenterPhone {
    Q_OBJECT
public:
    explicit ControllerCallPresenterPhone(PhoneController &phone, QObject *parent = nullptr);
    PhoneState state() const override;
    void answer() override;
    void reject() override;

private:
    PhoneController &m_phone;
    PhoneState m_last;
};

// Counts the call notices of the process: it outlives any presenter, so that ids never repeat.
struct CallNoticeCount {
    int value = 0;
};
extern const Provider<CallNoticeCount> callNoticeCountProvider;

struct DesktopCallPresenterPorts {
    std::shared_ptr<DesktopWindow> window;
    std::shared_ptr<DesktopSystem> system;
    std::shared_ptr<DesktopRingtone> ringtone;
    std::shared_ptr<CallPresenterPhone> phone;
    // Read at the moment of use, never followed.
    std::function<DesktopPreferences()> preferences;
    // Whether the desktop shows a notification area now (the tray icon is the way back to a hidden
    // window). Without one, closing the window quits, so the program never runs out of reach.
    std::function<bool()> trayAvailable = [] { return true; };
    // The desktop clock, by which do-not-disturb is judged.
    std::function<LocalDateTime()> now;
    // The catalogue of the language the window speaks.
    std::function<const AppLocalizations &()> l10n;
    std::shared_ptr<CallNoticeCount> noticeCount = std::make_shared<CallNoticeCount>();
};

// The body of the call notice: "Anna Nowak, +48 600 100 200", the name or the formatted number
// alone, or "Unknown number".
QString callNoticeBody(const AppLocalizations &l10n, const PhoneState &state);

class DesktopCallPresenter : public QObject {
    Q_OBJECT
    // The mode's name ("normal", "incoming", "mini") for the frame, and whether it is normal.
    Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
    Q_PROPERTY(bool normal READ normal NOTIFY modeChanged)
public:
    explicit DesktopCallPresenter(DesktopCallPresenterPorts ports, QObject *parent = nullptr);
    ~DesktopCallPresenter() override;

    DesktopWindowMode mode() const { return m_mode; }
    QString modeName() const;
    bool normal() const { return m_mode == DesktopWindowMode::normal; }
    // The id of the call notice shown now.
    std::optional<QString> noticeId() const { return m_noticeId; }
    bool hiddenWhenRang() const { return m_hiddenWhenRang; }

    // The mini call window at the bottom right.
    Task<> showMini();
    // The ordinary window again, in front; only brings it to the front when it is normal already.
    Task<> openMain();
    // For the mini call window's buttons.
    Q_INVOKABLE void openMainWindow();
    // The incoming card's "Silence the ring": the sound stops, nothing else changes.
    Q_INVOKABLE void silenceRing();

    // The handlers, as the ports' signals run them.
    Task<> phoneChanged(PhoneState previous, PhoneState next);
    Task<> windowEvent(DesktopWindowEvent event);
    void noticeEvent(const DesktopNoticeEvent &event);

    // Sets the mode alone, announcing a change (the frame's tests draw the modes this way).
    void setMode(DesktopWindowMode mode);

Q_SIGNALS:
    void modeChanged();

private:
    Task<> startRinging(PhoneState state);
    void stopRinging();
    Task<> callEnded();
    Task<> close();
    void bringToFront();

    DesktopCallPresenterPorts m_ports;
    DesktopWindowMode m_mode = DesktopWindowMode::normal;
    std::optional<QString> m_noticeId;
    bool m_hiddenWhenRang = false;
    TaskGuard m_tasks;
};

// Kept for the process; the frame creates it with its first frame, the application at its start.
extern const Provider<DesktopCallPresenter> desktopCallPresenterProvider;

} // namespace vq
