/*
 * Wraps the two telephony requests as typed calls on the API client, with strict parsing of the
 * merge reply, and draws random conference codes.
 */
#include "features/phone/phone_api.h"

#include "core/json_fields.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace vq {

Task<PhoneCredentials> PhoneSessionApi::create()
{
    co_return co_await m_client.post<PhoneCredentials>(QStringLiteral("/v1/mobile/phone-session"),
                                                       &PhoneCredentials::fromJson, QJsonObject{});
}

CallMergeResult CallMergeResult::fromJson(const QJsonValue &body)
{
    const auto code = expectObject(body).value(QLatin1String("adHocCode"));
    // A missing or null code is a valid reply and gives an empty result; other unfit values throw
    // below.
    if (code.isUndefined() || code.isNull())
        return {};
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    // A JSON number such as 123456 is refused as well, since the code must be a string.
    if (code.isString() && sixDigits.match(code.toString()).hasMatch())
        return {code.toString()};
    throw JsonFormatError(QStringLiteral("Expected a six digit room code."));
}

Task<CallMergeResult> CallMergeApi::merge(QString heldCallId, QString addedCallId)
{
    QJsonObject body;
    body.insert(QLatin1String("heldCallId"), heldCallId);
    body.insert(QLatin1String("addedCallId"), addedCallId);
    co_return co_await m_client.post<CallMergeResult>(QStringLiteral("/v1/mobile/calls/merge"),
                                                      &CallMergeResult::fromJson, body);
}

QString newAdHocConferenceCode(QRandomGenerator &secureRandom)
{
    QString code;
    // Each digit is drawn on its own from 0 to 9 and appended as a character, so 0, 4, 2, 0, 0, 7
    // gives "042007".
    for (int i = 0; i < 6; ++i)
        code += QChar(u'0' + secureRandom.bounded(10));
    return code;
}

} // namespace vq
