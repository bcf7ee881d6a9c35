/*
 * Carries a pasted code or typed sign-in data from the screen to the auth controller. The
 * first-run model keeps the code and the key of its current message, and hands a parsed payload on
 * through confirm(). The login model adds the launch choice to the sign-in and passes both to a
 * free coroutine. The models take their collaborators from the scope in wire(), and some getters
 * also answer before that has run.
 */
#include "desktop/signin/desktop_pairing.h"

#include "desktop/system/desktop_system.h"
#include "features/auth/auth_controller.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace vq {

PairingCodeCheck checkPairingCode(const QString &text)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return {std::nullopt, "deskCodeEmpty"};
    // Exactly one of payload and message is set in each result. The refusals go from specific to
    // general: an outdated code is reported first, then an insecure address, and anything else is
    // invalid.
    try {
        return {PairingPayload::parse(code), nullptr};
    } catch (const PairingPayloadException &e) {
        if (e.outdated())
            return {std::nullopt, "scanOutdatedCode"};
        if (e.addressError() == ApiAddressError::insecure)
            return {std::nullopt, "deskCodeInsecure"};
        return {std::nullopt, "deskCodeInvalid"};
    }
}

std::optional<QString> pastedCode(const std::optional<QString> &clipboard)
{
    if (!clipboard)
        return std::nullopt;
    const QString text = clipboard->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

const char *internalNumberMessage(const QString &number)
{
    return isValidInternalNumber(number.trimmed()) ? nullptr : "loginNumberInvalid";
}

const char *passwordMessage(const QString &password) { return password.isEmpty() ? "loginPasswordEmpty" : nullptr; }

const Provider<DesktopAppVersion> desktopAppVersionProvider{
    "desktopAppVersionProvider", [](Scope &) {
        auto version = std::make_shared<DesktopAppVersion>();
        // An empty application version leaves the value unset, so an unknown version can be told
        // apart from a real one.
        if (const QString value = QCoreApplication::applicationVersion(); !value.isEmpty())
            version->value = value;
        return version;
    }};

void DesktopAuthFrameModel::wire(Scope &scope) { m_version = scope.read(desktopAppVersionProvider).value; }

QString DesktopAuthFrameModel::versionLine() const
{
    // No line at all while the version is unknown.
    if (!attached() || !m_version)
        return {};
    return text("authFrameVersion", {{QStringLiteral("version"), *m_version}});
}

void DesktopFirstRunModel::wire(Scope &scope)
{
    m_auth = &scope.read(authControllerProvider);
    // Each change of the auth state re-emits changed, which makes views read sessionEnded() again.
    connect(m_auth, &AuthController::stateChanged, this, &DesktopFirstRunModel::changed);
}

bool DesktopFirstRunModel::sessionEnded() const
{
    if (!m_auth)
        return false;
    const auto *out = std::get_if<AuthSignedOut>(&m_auth->state());
    return out && out->sessionEnded;
}

void DesktopFirstRunModel::setCode(const QString &code)
{
    // Setting the same text again returns early, so it does not wipe the message of the last
    // check.
    if (code == m_code)
        return;
    m_code = code;
    m_error = nullptr;
    Q_EMIT changed();
}

void DesktopFirstRunModel::check()
{
    const PairingCodeCheck result = checkPairingCode(m_code);
    m_error = result.message;
    // Emitted before confirm(), so the old message is already gone when the confirmation page is
    // asked for.
    Q_EMIT changed();
    if (result.payload)
        Q_EMIT confirm(QVariant::fromValue(*result.payload));
}

void DesktopFirstRunModel::paste()
{
    // A clipboard that cannot be read has nothing to paste.
    std::optional<QString> text;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        text = clipboard->text();
    pasteText(text);
}

void DesktopFirstRunModel::pasteText(const std::optional<QString> &clipboard)
{
    const std::optional<QString> pasted = pastedCode(clipboard);
    // With nothing to paste, the text already in the field stays and only the message changes.
    if (!pasted) {
        m_error = "deskClipboardEmpty";
        Q_EMIT changed();
        return;
    }
    // Written directly rather than through setCode(): check() emits changed for code and message
    // together, and pasting the same code again still checks it.
    m_code = *pasted;
    check();
}

namespace {

// Outlives the page: the registration follows a sign-in even when the router has left the page.
// launch: none where the system does not start programs at sign-in (nothing is registered).
Task<> signInAndRegister(AuthController &auth, DesktopSystem &system, PbxLink link, QString number, QString password,
                         std::optional<bool> launch)
{
    // An exception from login ends the coroutine here, so nothing is registered. The strings and
    // link are held by value because the coroutine may outlive its caller's arguments; auth and
    // system are references and must live until it finishes.
    co_await auth.login(std::move(link), std::move(number), std::move(password));
    if (!launch)
        co_return;
    try {
        co_await system.setLaunchAtLogin(*launch);
    } catch (const std::exception &) {
        // Never blocks the sign-in and is not reported.
    }
}

} // namespace

void DesktopLoginModel::wire(Scope &scope)
{
    LoginModel::wire(scope);
    m_system = &scope.read(desktopSystemProvider);
    m_launchOffered = scope.read(launchAtLoginSupportProvider).available;
}

void DesktopLoginModel::setLaunchAtLogin(bool launch)
{
    if (launch == m_launch)
        return;
    // Only remembered here; the system hears of it after the sign-in.
    m_launch = launch;
    Q_EMIT changed();
}

QString DesktopLoginModel::launchLabel() const
{
    if (!attached())
        return {};
    return text(platform().os == AppOs::macos ? "deskLaunchMac" : "deskLaunchWindows");
}

Task<> DesktopLoginModel::signIn(PbxLink link, QString number, QString password)
{
    // The choice is copied now, so a later toggle does not affect a running sign-in. A cleared
    // choice is still sent, as false; only when launch is not offered is nothing sent.
    return signInAndRegister(auth(), *m_system, std::move(link), std::move(number), std::move(password),
                             m_launchOffered ? std::optional(m_launch) : std::nullopt);
}

} // namespace vq
