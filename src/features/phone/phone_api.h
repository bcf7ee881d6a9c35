#pragma once
// The two REST calls of telephony: the phone session (SIP credentials) and the merge of two calls
// into an ad-hoc conference, plus the conference code.

#include "core/api_client.h"
#include "features/phone/phone_credentials.h"

#include <QRandomGenerator>
#include <QString>

#include "core/task.h"

#include <optional>

namespace vq {

class PhoneSessionApi {
public:
    explicit PhoneSessionApi(ApiClient client)
        : m_client(std::move(client))
    {
    }
    // POST "/v1/mobile/phone-session". Throws ApiException.
    Task<PhoneCredentials> create();

private:
    ApiClient m_client;
};

struct CallMergeResult {
    // Six digits, when the PBX opened an ad-hoc room.
    std::optional<QString> adHocCode;

    // Throws JsonFormatError.
    static CallMergeResult fromJson(const QJsonValue &body);
};

class CallMergeApi {
public:
    explicit CallMergeApi(ApiClient client)
        : m_client(std::move(client))
    {
    }
    // POST "/v1/mobile/calls/merge" with the SIP Call-IDs of both calls. Throws ApiException.
    Task<CallMergeResult> merge(QString heldCallId, QString addedCallId);

private:
    ApiClient m_client;
};

// Six decimal digits drawn from a secure generator (leading zeros stay).
QString newAdHocConferenceCode(QRandomGenerator &secureRandom);

} // namespace vq
