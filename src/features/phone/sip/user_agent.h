#pragma once
// Our SIP user agent over a secure WebSocket: registration with digest authentication, calls, and the
// transport that carries every request of every dialog over the one WebSocket it keeps open.

#include "features/phone/sip/message.h"
#include "features/phone/sip/session.h"

#include <QObject>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vq {
class Clock;
}

namespace vq::sip {

struct UserAgentPrivate;

// Raised for a configuration or a request the user agent cannot carry out.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UserAgentSettings {
    QUrl webSocketUrl;              // wss://host:port/path
    QString addressOfRecord;        // SIP URI of the line: "sip:user@domain"
    QString authorizationUser;      // digest user name
    QString password;               // digest password
    QString contactUri;             // "sip:user@domain": its user part goes into the Contact
    QString displayName;
    QString userAgent;              // the User-Agent header
    bool registerOnStart = true;
    std::chrono::seconds registerExpires{60};
    // TLS of the WebSocket: the caller's (a pinned authority), or none for the system's trust store.
    std::optional<QSslConfiguration> sslConfiguration;
    // Reconnection after the WebSocket was lost: first delay, doubled up to the maximum.
    std::chrono::milliseconds reconnectDelay{2000};
    std::chrono::milliseconds reconnectMaxDelay{30000};
};

enum class TransportState { Disconnected, Connecting, Connected };
enum class RegistrationState { Unregistered, Registering, Registered, Failed };

struct CallOptions {
    std::shared_ptr<SdpProvider> sdpProvider; // required
    QVariantMap data;                         // kept on the session (Session::data)
    OfferOptions offer;
    std::optional<Replaces> replaces;         // sent as a Replaces header
    QStringList extraHeaders;                 // "Name: value" lines
};

class UserAgent : public QObject {
    Q_OBJECT
public:
    explicit UserAgent(Clock &clock, QObject *parent = nullptr);
    ~UserAgent() override;

    // Checks the settings, opens the WebSocket and, when asked, registers. Throws vq::sip::Error for
    // settings it cannot use (address not ws/wss, address of record not a SIP URI...). Stops a running
    // start first.
    void start(const UserAgentSettings &settings);
    // Ends every call (BYE, CANCEL or rejection), unregisters and closes the WebSocket.
    void stop();
    bool isRunning() const;

    TransportState transportState() const;
    bool isConnected() const;
    RegistrationState registrationState() const;
    bool isRegistered() const;

    // New digest credentials for the following requests (applied to the next REGISTER).
    void setCredentials(const QString &authorizationUser, const QString &password);
    // Registers (again) now.
    void registerNow();
    void unregister();

    // Places a call to a SIP URI. Returns nothing when not running or when the target is not a SIP URI
    // or no SDP provider was given. newSession() is emitted before this returns.
    Session *call(const QString &target, CallOptions options);

    QList<Session *> sessions() const;
    Session *session(const QString &id) const;

    const UserAgentSettings &settings() const;
    Clock &clock() const;

Q_SIGNALS:
    void transportStateChanged(vq::sip::TransportState state);
    void connected();
    // The WebSocket closed while the user agent runs (or could not be opened). It reconnects by itself.
    void disconnected();
    void registrationStateChanged(vq::sip::RegistrationState state);
    void registered();
    void unregistered();
    // The registrar refused the registration (status, 408 without answer) or it could not be sent.
    void registrationFailed(int statusCode, const QString &cause);
    // A call was created, incoming or outgoing.
    void newSession(vq::sip::Session *session);
    // A message went onto the WebSocket (for traces and timings).
    void messageSent(const vq::sip::Message &message);

private:
    friend class Session;
    friend struct SessionPrivate;
    friend class IncomingRefer;
    friend struct UserAgentProbe; // lets the fuzz target hand messages in without a socket
    std::unique_ptr<UserAgentPrivate> d;
};

// The SIP URI of a phone number: "sip:" + number + "@" + domain. Only digits, "*", "#" and a leading or
// inner "+" are accepted (anything else could change the request); "#" is escaped. Nothing for an empty
// or otherwise invalid number or domain.
std::optional<QString> sipUriForNumber(const QString &number, const QString &domain);

} // namespace vq::sip

Q_DECLARE_METATYPE(vq::sip::TransportState)
Q_DECLARE_METATYPE(vq::sip::RegistrationState)
