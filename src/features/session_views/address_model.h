#pragma once
// The PBX address step of signing in with number and app password: the address is normalised,
// local-network access awaited, the link resolved (learning the PBX certificate on first use) and the
// PBX asked whether it answers. Only then does linkReady hand the resolved link to the sign-in step.

#include "core/scope/observable.h"
#include "core/task_guard.h"
#include "features/auth/auth_api.h"
#include "features/session_views/screen_model.h"

namespace vq {

class LocalNetworkGate;
class PbxLinkResolver;

// The address last typed on the address page, kept while the application runs: the page is made
// afresh on every visit, and Back from the sign-in step shows the address it was left with.
extern const Provider<Observable<QString>> addressDraftProvider;

class AddressModel : public vq::ScreenModel {
    Q_OBJECT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The last check got no HTTP answer at all: the checklist and "Try again" are shown.
    Q_PROPERTY(bool unreachable READ unreachable NOTIFY changed)
    Q_PROPERTY(QString checkLabel READ checkLabel NOTIFY changed)
    Q_PROPERTY(QString codeHeading READ codeHeading NOTIFY changed)
    Q_PROPERTY(QString codeLabel READ codeLabel NOTIFY changed)
    Q_PROPERTY(QString codeButtonLabel READ codeButtonLabel NOTIFY changed)
    // Where the code action leads: the scanner on phones, the first-run page elsewhere.
    Q_PROPERTY(QString codeLocation READ codeLocation NOTIFY changed)
public:
    explicit AddressModel(QObject *parent = nullptr);
    ~AddressModel() override;

    QString address() const { return m_address; }
    void setAddress(const QString &address);
    bool checking() const { return m_checking; }
    QString errorText() const { return say(m_error); }
    bool unreachable() const { return m_unreachable; }
    QString checkLabel() const;
    QString codeHeading() const;
    QString codeLabel() const;
    QString codeButtonLabel() const;
    QString codeLocation() const;

    // Starts a check unless one runs.
    Q_INVOKABLE void check();

Q_SIGNALS:
    // The PBX answers: the sign-in step opens with this PbxLink.
    void linkReady(const QVariant &link);

protected:
    void wire(Scope &scope) override;

private:
    Task<> run(QString url);
    void fail(Wording error, bool unreachable);

    LocalNetworkGate *m_gate = nullptr;
    PbxLinkResolver *m_resolver = nullptr;
    ConnectApiFactory m_connectApi;
    Observable<QString> *m_draft = nullptr;
    QString m_address;
    bool m_checking = false;
    bool m_unreachable = false;
    Wording m_error;
    TaskGuard m_tasks;
};

} // namespace vq
