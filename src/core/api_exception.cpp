#include "api_exception.h"

#include <QLocale>

#include <algorithm>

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

ApiException ApiException::responseTooLargeError(int statusCode, qint64 limit)
{
    return ApiException(statusCode, responseTooLarge,
                        QStringLiteral("The Velloquin API answered with more than %1 bytes.").arg(limit));
}

QString ApiException::toString() const { return QString::fromUtf8(what()); }

std::optional<std::chrono::milliseconds> retryAfterDelay(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Longer than any wait worth keeping: a year of seconds has eight digits.
        if (text.size() > 9)
            return std::chrono::milliseconds(std::chrono::seconds(999'999'999));
        return std::chrono::milliseconds(std::chrono::seconds(text.toLongLong()));
    }
    // The preferred date form, then the two obsolete ones every recipient must still read. The day's
    // name is left out: it says nothing the date does not, and a two-digit year would not match it.
    static const char *const formats[] = {"dd MMM yyyy HH:mm:ss 'GMT'", "dd-MMM-yy HH:mm:ss 'GMT'",
                                          "MMM d HH:mm:ss yyyy"};
    QString date = QString::fromLatin1(text).simplified();
    const qsizetype comma = date.indexOf(QLatin1Char(','));
    date = comma >= 0 ? date.mid(comma + 1).trimmed() : date.section(QLatin1Char(' '), 1);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const char *format : formats) {
        QDateTime at = english.toDateTime(date, QString::fromLatin1(format));
        if (!at.isValid())
            continue;
        at.setTimeSpec(Qt::UTC);
        // Two-digit years of the old form mean the nearest century, as the date form's rule says.
        if (at.date().year() < 1970)
            at = at.addYears(100);
        return std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(at)));
    }
    return std::nullopt;
}

} // namespace vq
