#include "api_exception.h"

namespace vq {

ApiException::ApiException(int statusCode, QString code, QString message, std::optional<QJsonValue> details)
    : std::runtime_error(QStringLiteral("ApiException(%1, %2): %3").arg(statusCode).arg(code, message).toStdString())
    , m_statusCode(statusCode)
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
{
}

ApiException ApiException::canceledError()
{
    return ApiException(0, canceled, QStringLiteral("The request was canceled."));
}

ApiException ApiException::certificateRejectedError()
{
    return ApiException(0, certificateRejected, QStringLiteral("The server certificate was not accepted."));
}

ApiException ApiException::unavailableError()
{
    return ApiException(0, unavailable, QStringLiteral("The Velloquin API is unavailable."));
}

ApiException ApiException::responseInvalidError(int statusCode)
{
    return ApiException(statusCode, responseInvalid, QStringLiteral("The Velloquin API returned an invalid response."));
}

QString ApiException::toString() const { return QString::fromUtf8(what()); }

} // namespace vq
