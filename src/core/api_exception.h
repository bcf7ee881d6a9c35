#pragma once
// The one error every PBX REST request fails with.

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace vq {

class ApiException : public std::runtime_error {
public:
    // Client codes. All but responseInvalid and responseTooLarge always come with status 0.
    static inline const QString canceled = QStringLiteral("API_CANCELED");
    static inline const QString certificateRejected = QStringLiteral("API_CERTIFICATE_REJECTED");
    static inline const QString unavailable = QStringLiteral("API_UNAVAILABLE");
    static inline const QString responseInvalid = QStringLiteral("API_RESPONSE_INVALID");
    // The answer was larger than the client keeps of an answer of its kind (with the answer's status).
    static inline const QString responseTooLarge = QStringLiteral("API_RESPONSE_TOO_LARGE");

    ApiException(int statusCode, QString code, QString message, std::optional<QJsonValue> details = std::nullopt);

    // The client's own failures, with their fixed English messages.
    static ApiException canceledError();
    static ApiException certificateRejectedError();
    static ApiException unavailableError();
    static ApiException responseInvalidError(int statusCode);
    static ApiException responseTooLargeError(int statusCode, qint64 limit);

    // The HTTP status of the PBX's answer, or 0 when no answer was received.
    int statusCode() const { return m_statusCode; }
    // A server error code (MOBILE_..., CHAT_, ...) or one of the client codes above.
    const QString &code() const { return m_code; }
    // The server's message or the client's fixed English message; never shown to users as such.
    const QString &message() const { return m_message; }
    const std::optional<QJsonValue> &details() const { return m_details; }
    // The answer's Retry-After header as sent, when it had one (read it with retryAfterDelay).
    const std::optional<QByteArray> &retryAfter() const { return m_retryAfter; }
    void setRetryAfter(std::optional<QByteArray> value) { m_retryAfter = std::move(value); }

    bool isCanceled() const { return m_code == canceled; }
    bool isCertificateRejected() const { return m_code == certificateRejected; }

    // "ApiException(<status>, <code>): <message>"
    QString toString() const;

private:
    int m_statusCode;
    QString m_code;
    QString m_message;
    std::optional<QJsonValue> m_details;
    std::optional<QByteArray> m_retryAfter;
};

// How long a Retry-After value asks to wait from now: whole seconds ("120") or an HTTP date ("Fri, 31
// Dec 1999 23:59:59 GMT", also in the two obsolete forms). A date in the past is no wait; anything
// else is none.
std::optional<std::chrono::milliseconds> retryAfterDelay(const QByteArray &value, const QDateTime &now);

// Thrown by decode functions when an answer does not have the expected shape; the client turns it
// into API_RESPONSE_INVALID with the answer's status.
class JsonFormatError : public std::runtime_error {
public:
    explicit JsonFormatError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

} // namespace vq
