#pragma once
// The phone's sign-in step with internal number and app password over the link the address step
// resolved. When that link's certificate was learned on this first connection, the screen shows its
// fingerprint for comparison.

#include "core/task_guard.h"
#include "features/session_views/screen_model.h"

#include <optional>

namespace vq {

class AuthController;

class LoginModel : public vq::ScreenModel {
    Q_OBJECT
    // The resolved PbxLink (the route's extra value).
    Q_PROPERTY(QVariant link READ linkValue WRITE setLink NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool passwordShown READ passwordShown WRITE setPasswordShown NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The messages of the two fields, set only when the form is submitted.
    Q_PROPERTY(QString numberError READ numberError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString authority READ authority NOTIFY changed)
    // The certificate was learned on first use: the box with the fingerprint is shown.
    Q_PROPERTY(bool firstUse READ firstUse NOTIFY changed)
    Q_PROPERTY(QString fingerprintLine READ fingerprintLine NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
public:
    explicit LoginModel(QObject *parent = nullptr);
    ~LoginModel() override;

    QVariant linkValue() const { return m_link ? QVariant::fromValue(*m_link) : QVariant(); }
    void setLink(const QVariant &link);
    bool valid() const { return m_link.has_value(); }
    QString number() const { return m_number; }
    void setNumber(const QString &number);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool passwordShown() const { return m_passwordShown; }
    void setPasswordShown(bool shown);
    bool busy() const { return m_busy; }
    QString numberError() const { return say(m_numberError); }
    QString passwordError() const { return say(m_passwordError); }
    QString errorText() const { return say(m_error); }
    QString authority() const { return m_link ? pbxAuthority(m_link->url) : QString(); }
    bool firstUse() const;
    QString fingerprintLine() const;
    QString actionLabel() const;

    // Validates both fields and signs in; nothing while busy.
    Q_INVOKABLE void submit();

protected:
    void wire(Scope &scope) override;
    // Signs in; the desktop also registers the start at sign-in once signed in.
    virtual Task<> signIn(PbxLink link, QString number, QString password);
    AuthController &auth() const { return *m_auth; }

private:
    Task<> run(PbxLink link, QString number, QString password);
    void fail(Wording error);

    AuthController *m_auth = nullptr;
    std::optional<PbxLink> m_link;
    QString m_number;
    QString m_password;
    bool m_passwordShown = false;
    bool m_busy = false;
    Wording m_numberError;
    Wording m_passwordError;
    Wording m_error;
    TaskGuard m_tasks;
};

} // namespace vq
