#pragma once
// The offline page and the phone's start page, which read the auth state alone.
//
// The offline page: a session is stored but the PBX cannot be reached or trusted. It says which, and
// offers trying again (the stored session is restored anew) and signing out (nothing is sent, since
// the controller posts the logout only while signed in). When the desktop session has no secret store
// at all, it says so instead and offers only trying again: without a store there is no session to
// read, nor one to sign out of.

#include "features/session_views/screen_model.h"

#include <QStringList>

namespace vq {

class AuthController;

class OfflineModel : public vq::ScreenModel {
    Q_OBJECT
    // "unreachable", "https", "changed", "store" (no secret store) or "other": which block the page shows.
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    // The tile's tone: "muted", "warning" or "destructive".
    Q_PROPERTY(QString tone READ tone NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    // The card's title over the steps; empty without a card.
    Q_PROPERTY(QString stepsTitle READ stepsTitle NOTIFY changed)
    // The lines of the extra block, each drawn as an icon and its text.
    Q_PROPERTY(QStringList steps READ steps NOTIFY changed)
    // Whether "Sign out" is offered.
    Q_PROPERTY(bool canSignOut READ canSignOut NOTIFY changed)
public:
    explicit OfflineModel(QObject *parent = nullptr);

    QString kind() const;
    QString tone() const;
    QString title() const;
    QString body() const;
    QString stepsTitle() const;
    QStringList steps() const;
    bool canSignOut() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void signOut();

protected:
    void wire(Scope &scope) override;

private:
    std::optional<PbxLinkFailure> failure() const;
    bool storeMissing() const;

    AuthController *m_auth = nullptr;
};

// The phone's start page reads whether the PBX ended the last session.
class ConnectModel : public vq::ScreenModel {
    Q_OBJECT
    Q_PROPERTY(bool sessionEnded READ sessionEnded NOTIFY changed)
public:
    explicit ConnectModel(QObject *parent = nullptr);
    bool sessionEnded() const;

protected:
    void wire(Scope &scope) override;

private:
    AuthController *m_auth = nullptr;
};

} // namespace vq
