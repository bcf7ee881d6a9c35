#pragma once
// The desktop's way in: the first-run screen, where a pairing code is pasted and checked, and the
// sign-in screen over a PBX address, with the rules both screens apply to what the user typed. The
// rules are plain functions (a message is a catalogue key); the models put them on the screens.

#include "core/scope/scope.h"
#include "features/connect/pairing_payload.h"
#include "features/session_views/login_model.h"
#include "features/session_views/screen_model.h"

#include <QString>

#include <optional>

namespace vq {

// A checked pairing code: the code, or the key of the message that says why it was refused.
struct PairingCodeCheck {
    std::optional<PairingPayload> payload;
    const char *message = nullptr;
};

// The code field's text as the user asks to check it (blanks and line breaks around it do not count).
PairingCodeCheck checkPairingCode(const QString &text);

// What a paste puts into the code field: the clipboard's text trimmed, or none when there is nothing
// to paste (no text, only blanks, or a clipboard that cannot be read).
std::optional<QString> pastedCode(const std::optional<QString> &clipboard);

// The sign-in form's checks; nullptr when the value passes. The number is judged trimmed, the password
// as typed (blanks alone are a password).
const char *internalNumberMessage(const QString &number);
const char *passwordMessage(const QString &password);

class DesktopSystem;

// The version of the installed application as the sign-in frame shows it; none while unknown.
struct DesktopAppVersion {
    std::optional<QString> value;
};
extern const Provider<DesktopAppVersion> desktopAppVersionProvider;

// The sign-in frame's side: the version line.
class DesktopAuthFrameModel : public vq::ScreenModel {
    Q_OBJECT
    // "Version 1.4.0", or "Version " while the version is unknown.
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
public:
    using ScreenModel::ScreenModel;
    QString versionLine() const;

protected:
    void wire(Scope &scope) override;

private:
    std::optional<QString> m_version;
};

// Step 1 of the first run: the pasted pairing code, checked before the confirmation page opens.
class DesktopFirstRunModel : public vq::ScreenModel {
    Q_OBJECT
    // The code field; a change by the user clears the message.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The PBX ended the session (not the user): the notice to connect again.
    Q_PROPERTY(bool sessionEnded READ sessionEnded NOTIFY changed)
public:
    using ScreenModel::ScreenModel;

    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString errorText() const { return m_error ? text(m_error) : QString(); }
    bool sessionEnded() const;

    // Checks the code; a good one is handed to confirm().
    Q_INVOKABLE void check();
    // Puts the clipboard's text into the field and checks it.
    Q_INVOKABLE void paste();
    // What paste() does with the clipboard's text (none: it could not be read).
    void pasteText(const std::optional<QString> &clipboard);

Q_SIGNALS:
    // The confirmation page opens with this PairingPayload.
    void confirm(const QVariant &payload);

protected:
    void wire(Scope &scope) override;

private:
    AuthController *m_auth = nullptr;
    QString m_code;
    const char *m_error = nullptr;
};

// Step 2 of the address road: the number and app password over the checked link, and whether
// Velloquin opens at sign-in to the system (registered only once signed in; offered only where the
// system starts programs at sign-in).
class DesktopLoginModel : public vq::LoginModel {
    Q_OBJECT
    Q_PROPERTY(bool launchOffered READ launchOffered NOTIFY changed)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY changed)
    Q_PROPERTY(QString launchLabel READ launchLabel NOTIFY changed)
public:
    using LoginModel::LoginModel;

    bool launchOffered() const { return m_launchOffered; }
    bool launchAtLogin() const { return m_launch; }
    void setLaunchAtLogin(bool launch);
    QString launchLabel() const;

protected:
    void wire(Scope &scope) override;
    Task<> signIn(PbxLink link, QString number, QString password) override;

private:
    DesktopSystem *m_system = nullptr;
    bool m_launchOffered = false;
    bool m_launch = true;
};

} // namespace vq
