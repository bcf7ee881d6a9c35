#pragma once
// The pairing screens: the confirmation of a pairing code (from a scanned or pasted code, or embedded
// in the pairing-link page for a link) and the pairing-link page itself, which shows the confirmation
// of the pending link or why the link cannot be used.

#include "core/task_guard.h"
#include "features/session_views/screen_model.h"

#include <optional>

namespace vq {

class AuthController;

class ConfirmPairingModel : public vq::ScreenModel {
    Q_OBJECT
    // The code to confirm: a PairingPayload (the route's extra value when opened from a code).
    Q_PROPERTY(QVariant payload READ payloadValue WRITE setPayload NOTIFY changed)
    // The pending link when embedded by the pairing-link page; its code replaces payload.
    Q_PROPERTY(QVariant arrival READ arrivalValue WRITE setArrival NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool fromLink READ fromLink NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString authority READ authority NOTIFY changed)
    Q_PROPERTY(QString number READ number NOTIFY changed)
    // The notice that this link replaces the signed-in number; empty when it does not.
    Q_PROPERTY(QString replaceNotice READ replaceNotice NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString ringsLine READ ringsLine NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    Q_PROPERTY(QString secondLabel READ secondLabel NOTIFY changed)
public:
    explicit ConfirmPairingModel(QObject *parent = nullptr);
    ~ConfirmPairingModel() override;

    QVariant payloadValue() const;
    void setPayload(const QVariant &payload);
    QVariant arrivalValue() const { return QVariant::fromValue(m_arrival); }
    void setArrival(const QVariant &arrival);
    bool valid() const { return m_payload.has_value(); }
    bool fromLink() const { return m_arrival != nullptr; }
    bool busy() const { return m_busy; }
    QString errorText() const { return say(m_error); }
    QString authority() const;
    QString number() const;
    QString replaceNotice() const;
    QString title() const;
    QString body() const;
    QString ringsLine() const;
    QString actionLabel() const;
    QString secondLabel() const;

    // Pairs this device; nothing while busy.
    Q_INVOKABLE void pair();
    // The second button: dismisses the link, or asks to go back from a code. Nothing while busy.
    Q_INVOKABLE void second();

Q_SIGNALS:
    void goBack();

protected:
    void wire(Scope &scope) override;

private:
    Task<> run(PairingPayload payload, PairingArrivalRef arrival);
    void fail(Wording error);

    AuthController *m_auth = nullptr;
    PairingLinkController *m_links = nullptr;
    std::optional<PairingPayload> m_payload;
    PairingArrivalRef m_arrival;
    bool m_busy = false;
    Wording m_error;
    TaskGuard m_tasks;
};

class PairingLinkModel : public vq::ScreenModel {
    Q_OBJECT
    // "none", "confirm" or "rejected"
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    // The pending arrival, for the embedded confirmation.
    Q_PROPERTY(QVariant arrival READ arrival NOTIFY changed)
    // Changes with every new arrival, so that a newer link builds a fresh confirmation.
    Q_PROPERTY(int serial READ serial NOTIFY changed)
public:
    explicit PairingLinkModel(QObject *parent = nullptr);

    QString kind() const;
    QVariant arrival() const { return QVariant::fromValue(m_shown); }
    int serial() const { return m_serial; }

    // Dismisses the arrival shown.
    Q_INVOKABLE void close();

protected:
    void wire(Scope &scope) override;

private:
    void follow();

    PairingLinkController *m_links = nullptr;
    PairingArrivalRef m_shown;
    int m_serial = 0;
};

} // namespace vq
