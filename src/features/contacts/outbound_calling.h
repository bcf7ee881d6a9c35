#pragma once
// Calling customers through the PBX (phones only; the desktop never reaches this): whether the PBX
// places customer calls for this employee, the dial request that answers each destination with an
// outcome and the string to dial, the dialable form of a stored number, and the local fallback for
// emergency numbers when the PBX cannot be asked.

#include "core/api_client.h"
#include "core/scope/scope.h"
#include "core/task.h"
#include "core/task_guard.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vq {

class AppLocalizations;
class AuthenticatedClient;

struct OutboundCalling {
    // The PBX has an operator account for outside lines.
    bool available = false;
    // Throws JsonFormatError without a bool "available".
    static OutboundCalling fromJson(const QJsonObject &json);
};

enum class OutboundDialOutcome { pbx, emergency, handset, notAllowed };
// The outcome of a wire word; unknown words are notAllowed.
OutboundDialOutcome parseOutboundDialOutcome(QStringView word);

struct OutboundDial {
    OutboundDialOutcome outcome = OutboundDialOutcome::notAllowed;
    // Only for pbx and emergency, and never empty then.
    std::optional<QString> dialString;
    static OutboundDial fromJson(const QJsonObject &json);
    friend bool operator==(const OutboundDial &, const OutboundDial &) = default;
};

// The stored number without "(0)" and separators, "00" turned into "+"; none unless that leaves an
// optional "+" and 3 to 20 digits.
std::optional<QString> dialableNumber(const QString &number);
// One of the emergency numbers the client knows itself (the whole dialable number compared).
bool isKnownEmergencyNumber(const QString &dialable);

// Asks the PBX how to call a destination; fails with ApiException, or std::logic_error signed out.
using OutboundDialResolver = std::function<Task<OutboundDial>(QString destination)>;
// The resolver of the session's REST client, and of one client (none: signed out).
OutboundDialResolver outboundDialResolver(AuthenticatedClient &session);
OutboundDialResolver outboundDialResolver(std::optional<ApiClient> client);
// The answer for a destination; a failed request gives handset for a known emergency number and
// nothing otherwise. Never fails.
Task<std::optional<OutboundDial>> resolveOutboundDial(OutboundDialResolver resolver, QString destination);

// What the caller does with a resolved destination.
struct OutboundStep {
    enum Kind { call, handset, message } kind = message;
    // call: the dial string; message: the short message.
    QString text;
};
OutboundStep outboundStep(const AppLocalizations &l10n, const std::optional<OutboundDial> &answer);

// Whether the PBX places customer calls: false signed out and on any failure; read once.
class OutboundCallingAvailability : public QObject {
    Q_OBJECT
public:
    explicit OutboundCallingAvailability(AuthenticatedClient &session);
    // None while the read runs.
    std::optional<bool> available() const { return m_available; }

Q_SIGNALS:
    void changed();

private:
    Task<> read();
    AuthenticatedClient &m_session;
    std::optional<bool> m_available;
    TaskGuard m_tasks;
};

// Created on first read, disposed when unread.
extern const Provider<OutboundCallingAvailability> outboundCallingProvider;
// Kept for the process.
extern const Provider<OutboundDialResolver> outboundDialResolverProvider;

} // namespace vq
