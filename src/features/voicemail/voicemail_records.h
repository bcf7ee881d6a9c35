#pragma once
// Voicemail as the PBX gives it: the mailboxes the signed-in number reads and their messages, read
// from GET "/v1/mobile/voicemail", and the REST calls on one message (heard, not heard, delete, its
// recording). Immutable records; the wrapper holds no state.

#include "core/api_client.h"
#include "features/chat/data/chat_time.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "core/task.h"

namespace vq {

struct VoicemailMailbox {
    QString id;
    QString label;
    std::optional<QString> number;
    // The user's own mailbox.
    bool own = false;
    // A mailbox several people read.
    bool shared = false;
    // The PBX could not read it for this answer.
    bool unavailable = false;

    static VoicemailMailbox fromJson(const QJsonObject &json);
    bool operator==(const VoicemailMailbox &) const = default;
};

struct VoicemailMessage {
    QString id;
    QString mailboxId;
    std::optional<QString> callerName;
    // None for a hidden number.
    std::optional<QString> callerNumber;
    Timestamp createdAt{};
    qint64 durationSeconds = 0;
    bool heard = false;
    // False forbids deleting and marking.
    bool actionsAvailable = true;

    static VoicemailMessage fromJson(const QJsonObject &json);
    VoicemailMessage withHeard(bool value) const
    {
        VoicemailMessage copy = *this;
        copy.heard = value;
        return copy;
    }
    bool operator==(const VoicemailMessage &) const = default;
};

struct VoicemailList {
    QList<VoicemailMailbox> mailboxes;
    // In the server's order; never re-sorted.
    QList<VoicemailMessage> items;
    // The earliest moment this device may see messages from.
    std::optional<Timestamp> contentFrom;

    static VoicemailList fromJson(const QJsonValue &answer);
    bool operator==(const VoicemailList &) const = default;
};

class VoicemailApi {
public:
    explicit VoicemailApi(ApiClient client)
        : m_client(std::move(client))
    {
    }

    Task<VoicemailList> list() const;
    // PATCH ".../<id>/heard" or ".../<id>/unheard"; the message as the PBX has it now.
    Task<VoicemailMessage> setHeard(QString id, bool heard) const;
    Task<> remove(QString id) const;
    // The recording (a WAV file); empty when the answer has no body.
    Task<QByteArray> audio(QString id) const;

private:
    static QString messagePath(const QString &id);
    ApiClient m_client;
};

} // namespace vq
