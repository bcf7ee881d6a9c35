/*
 * Signs in with a number and password over the link given to setLink(), without which submit()
 * does nothing. submit() checks both fields, sets m_busy and starts run(), which awaits signIn().
 * A caught error goes to fail(), which clears m_busy so the user can try again; success leaves it
 * set.
 */
#include "features/session_views/login_model.h"

#include "app/text/messages.h"
#include "core/detached_task.h"
#include "features/auth/auth_controller.h"

namespace vq {

LoginModel::LoginModel(QObject *parent)
    : ScreenModel(parent)
{
}

LoginModel::~LoginModel() = default;

void LoginModel::wire(Scope &scope) { m_auth = &scope.read(authControllerProvider); }

void LoginModel::setLink(const QVariant &link)
{
    // A value of another type is ignored, and a link set earlier stays in force.
    if (!link.canConvert<PbxLink>())
        return;
    m_link = link.value<PbxLink>();
    Q_EMIT changed();
}

void LoginModel::setNumber(const QString &number)
{
    if (number == m_number)
        return;
    m_number = number;
    Q_EMIT changed();
}

void LoginModel::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void LoginModel::setPasswordShown(bool shown)
{
    if (shown == m_passwordShown)
        return;
    m_passwordShown = shown;
    Q_EMIT changed();
}

// The order matters: trust is read only once there is a link and it is pinned.
bool LoginModel::firstUse() const { return m_link && m_link->isPinned() && m_link->trust->firstUse; }

QString LoginModel::fingerprintLine() const
{
    if (!firstUse() || !attached())
        return {};
    return text("loginFingerprint", {{QStringLiteral("fingerprint"), formatFingerprint(m_link->trust->tlsPin)}});
}

QString LoginModel::actionLabel() const
{
    if (!attached())
        return {};
    return text(m_busy ? "loginSigningIn" : "loginTitle");
}

void LoginModel::submit()
{
    if (m_busy || !m_link || !attached())
        return;
    // Only the number is trimmed: " 102 " is checked as "102", but spaces in the password count as
    // typed.
    const QString number = m_number.trimmed();
    m_numberError = isValidInternalNumber(number) ? Wording() : catalogueText("loginNumberInvalid");
    // Both fields are judged before returning, so both messages can show at once. An empty Wording
    // means no error, which also clears the message of an earlier attempt.
    m_passwordError = m_password.isEmpty() ? catalogueText("loginPasswordEmpty") : Wording();
    if (m_numberError || m_passwordError) {
        Q_EMIT changed();
        return;
    }
    m_busy = true;
    m_error = {};
    Q_EMIT changed();
    // The values are passed as copies, so typing during the sign-in does not change what is sent.
    runDetached(run(*m_link, number, m_password), "Signing in");
}

void LoginModel::fail(Wording error)
{
    m_busy = false;
    m_error = std::move(error);
    Q_EMIT changed();
}

// Hands on the task of login() as it is, so its errors surface in run().
Task<> LoginModel::signIn(PbxLink link, QString number, QString password)
{
    return m_auth->login(std::move(link), std::move(number), std::move(password));
}

Task<> LoginModel::run(PbxLink link, QString number, QString password)
{
    try {
        // Signed in: the router leaves the page; busy stays until then.
        co_await m_tasks(signIn(std::move(link), std::move(number), std::move(password)));
    } catch (const PbxLinkException &e) {
        // Only the failure is kept, as the wording is called after e is gone.
        const PbxLinkFailure failure = e.failure();
        fail([failure](const AppLocalizations &l10n, const PlatformCapabilities &platform) {
            return pbxLinkMessage(l10n, failure, platform);
        });
    } catch (const ApiException &e) {
        const ApiException error = e;
        fail([error](const AppLocalizations &l10n, const PlatformCapabilities &platform) {
            return apiErrorMessage(l10n, error, platform);
        });
    } catch (const SessionStorageException &e) {
        // The storage refused before anything was sent: say so, and why in the user's language (the
        // store's own words are English and went to the log).
        const QString reason = e.reason();
        // The reason is translated when the wording runs, then placed inside the translated
        // sentence.
        fail([reason](const AppLocalizations &l10n, const PlatformCapabilities &) {
            return l10n.text(u"secureStoreRefused", {{QStringLiteral("reason"), secureStoreReason(l10n, reason)}});
        });
    } catch (const std::exception &) {
        // Kept last: handlers are tried in order, and this one takes the standard exceptions that
        // those above did not match.
        fail(catalogueText("apiSomethingWentWrong"));
    }
}

} // namespace vq
