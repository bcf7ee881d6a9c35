/*
 * Plain value types that nest: a Message gathers its author, files, reactions, thread summary,
 * voice note and forwarding origin, a Conversation carries a LastMessage, and a ChatEvent can
 * bring a whole Message or Conversation. Messages and conversations, with the parts they are made
 * of, go both ways between JSON and the cache; people, events, typing signals, mentions, search
 * hits and forwarding results are only read. Optional fields keep "not given" apart from zero or
 * empty text. The records share no state, so a copy can be changed or handed on without touching
 * its source.
 */
#pragma once
// The chat's value records as the PBX sends them: people, conversations, messages with their files,
// reactions, threads and voice notes, change-log entries, typing signals, mentions, search hits and
// forwarding results. Each reads itself from JSON (fromJson throws JsonFormatError when a required key
// is missing or of the wrong type); the records the local cache keeps also write themselves back
// (toJson), and reading what was written gives an equal record.

#include "features/chat/data/chat_time.h"
#include "features/presence/team_presence.h"

#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace vq {

enum class ActorKind { person, sharedNumber };
enum class ActorState { active, departed };
enum class ConversationKind { direct, group };
enum class MemberRole { owner, member };
enum class NotifyLevel { all, mentions, none };
enum class ReactionKind { agree, done, thanks, seen, question };
// Has an unknown member of its own, which a fresh ChatEvent starts with, so a switch over the type
// needs a branch for it.
enum class ChatEventType {
    messageCreated,
    messageDeleted,
    messageUpdated,
    conversationCreated,
    conversationUpdated,
    conversationLeft,
    readUpdated,
    settingsUpdated,
    unknown,
};
enum class SearchHitKind { message, file };

QString wireName(ActorKind value);
QString wireName(ActorState value);
QString wireName(ConversationKind value);
QString wireName(MemberRole value);
QString wireName(NotifyLevel value);
QString wireName(ReactionKind value);
QString wireName(ChatEventType value);
// The optional is the only way to report a kind that is not listed: ReactionKind has no unknown
// member to fall back on.
std::optional<ReactionKind> parseReactionKind(const QJsonValue &raw);

// "<@uuid>" (lower-case hex) or "<@all>".
const QRegularExpression &mentionToken();

struct ActorRef {
    QString id;
    QString displayName;
    std::optional<QString> numberLabel;
    ActorKind kind = ActorKind::person;
    ActorState state = ActorState::active;

    static ActorRef fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // Compares every field, not just the id: the same actor with a new displayName or state is
    // unequal. Compare the ids to ask whether two refs mean the same actor. Being defaulted, it
    // takes in a new field by itself, provided the type of that field can be compared too.
    friend bool operator==(const ActorRef &, const ActorRef &) = default;
};

// Each token replaced by "@" and the mentioned actor's name ("@" + everyoneWord for "<@all>", "@"
// alone for an actor not in the list).
QString renderMentionTokens(const QString &text, const QList<ActorRef> &mentions, const QString &everyoneWord);

struct ConversationMember {
    ActorRef actor;
    MemberRole role = MemberRole::member;
    static ConversationMember fromJson(const QJsonObject &json);
    friend bool operator==(const ConversationMember &, const ConversationMember &) = default;
};

struct Person {
    ActorRef actor;
    std::optional<QString> departmentName;
    TeamPresence presence = TeamPresence::unknown;
    std::optional<QString> subscriberNumber;
    static Person fromJson(const QJsonObject &json);
    friend bool operator==(const Person &, const Person &) = default;
};

struct NodeRef {
    QString id;
    QString name;
    qint64 sizeBytes = 0;
    QString mime = QStringLiteral("application/octet-stream");
    bool hasThumbnail = false;

    // The prefix test is case-sensitive: "image/png" passes, "IMAGE/PNG" does not. The default
    // mime fails it, so a file of unnamed type is not treated as a picture.
    bool isImage() const { return mime.startsWith(QLatin1String("image/")); }
    static NodeRef fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const NodeRef &, const NodeRef &) = default;
};

struct Reaction {
    ReactionKind kind = ReactionKind::agree;
    qint64 count = 0;
    bool mine = false;
    // None when the kind is not one of the five.
    static std::optional<Reaction> fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const Reaction &, const Reaction &) = default;
};

struct ThreadSummary {
    qint64 replyCount = 0;
    // A Timestamp that is not optional starts at 1970-01-01T00:00Z, not at "absent"; fill it
    // before the record is shown or stored.
    Timestamp lastReplyAt;
    static ThreadSummary fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const ThreadSummary &, const ThreadSummary &) = default;
};

// Keeps the author as plain text, with no actor or message id, so the original cannot be looked up
// from here.
struct ForwardedFrom {
    QString authorName;
    Timestamp sentAt;
    static ForwardedFrom fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const ForwardedFrom &, const ForwardedFrom &) = default;
};

struct VoiceNote {
    qint64 durationMs = 0;
    // Each 0..100.
    QList<int> waveform;

    std::chrono::milliseconds duration() const { return std::chrono::milliseconds(durationMs); }
    static VoiceNote fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const VoiceNote &, const VoiceNote &) = default;
};

// Has no JSON functions of its own; LastMessage, which is cached, has to read and write these
// fields itself for its round trip to hold.
struct PreviewFiles {
    qint64 count = 0;
    QString firstName;
    QString firstMime;
    // Needs exactly one file: a single "image/jpeg" is a photo, while two pictures (count 2) are
    // not, although firstMime is the same.
    bool isPhoto() const { return count == 1 && firstMime.startsWith(QLatin1String("image/")); }
    friend bool operator==(const PreviewFiles &, const PreviewFiles &) = default;
};

struct Message {
    QString id;
    QString conversationId;
    // The cache pages by this number: CollabStore::messages returns the highest first, below
    // beforeSeq when given, and pruneMessages deletes within an inclusive range of it.
    qint64 seq = 0;
    ActorRef author;
    std::optional<QString> text;
    QList<NodeRef> attachments;
    Timestamp createdAt;
    std::optional<Timestamp> deletedAt;
    // Outbox entries are removed by this id (CollabStore::removeOutbox), so it ties a message to
    // its unsent entry; it is absent when the message carries none.
    std::optional<QString> clientMessageId;
    QList<Reaction> reactions;
    std::optional<QString> threadRootId;
    bool alsoInConversation = false;
    std::optional<ThreadSummary> thread;
    std::optional<VoiceNote> voice;
    QList<ActorRef> mentions;
    std::optional<Timestamp> editedAt;
    qint64 version = 1;
    std::optional<ForwardedFrom> forwardedFrom;

    // Both parts are required: voice data with no attachment gives false. After a true answer the
    // first attachment can be read without another check for an empty list.
    bool isVoice() const { return voice.has_value() && !attachments.isEmpty(); }
    // The text with its mention tokens rendered ("@wszyscy" for everyone) and trimmed; else the first
    // file's name; else empty.
    QString preview() const;
    // Set only for files without voice and without text.
    std::optional<PreviewFiles> previewFiles() const;
    // Hands out a copy, so changing the result leaves the message's own list as it was; none when
    // there is no reaction of that kind.
    std::optional<Reaction> reaction(ReactionKind kind) const;

    static Message fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const Message &, const Message &) = default;
};

// A summary without message id or seq, so it cannot be matched to a Message on its own.
struct LastMessage {
    QString authorName;
    QString preview;
    Timestamp createdAt;
    bool deleted = false;
    bool voice = false;
    std::optional<PreviewFiles> files;
    static LastMessage fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const LastMessage &, const LastMessage &) = default;
};

struct Conversation {
    QString id;
    ConversationKind kind = ConversationKind::direct;
    std::optional<QString> title;
    std::optional<ActorRef> peer;
    qint64 members = 0;
    qint64 unread = 0;
    NotifyLevel notifyLevel = NotifyLevel::all;
    std::optional<LastMessage> lastMessage;
    qint64 lastSeq = 0;
    qint64 lastReadSeq = 0;
    std::optional<Timestamp> readAt;
    // Absent is not the same as 0: test for a value before comparing it with a message's seq.
    std::optional<qint64> peerReadSeq;
    MemberRole role = MemberRole::member;
    std::optional<QString> spaceId;
    // The order of the cached list: CollabStore::conversations returns the newest of these first.
    Timestamp updatedAt;
    qint64 version = 0;

    QString displayName() const;
    // Depends on the peer alone: a conversation without a peer is never read-only, and a peer
    // makes it so only once departed.
    bool readOnly() const { return peer && peer->state == ActorState::departed; }

    // Each given value replaces its field, except readAt, which becomes the later of the two.
    struct Changes {
        // An absent value means "leave as it is", so Changes cannot clear an optional field such
        // as lastMessage or peerReadSeq; assign to the record for that. A zero counts as given:
        // unread = 0 does reset the counter. The empty initialisers let a caller name only the
        // fields it changes.
        std::optional<LastMessage> lastMessage{};
        std::optional<qint64> lastReadSeq{};
        std::optional<qint64> lastSeq{};
        std::optional<qint64> peerReadSeq{};
        std::optional<Timestamp> readAt{};
        std::optional<qint64> unread{};
        std::optional<Timestamp> updatedAt{};
    };
    // Leaves this record untouched and returns the changed one. With readAt at 12:05, a change
    // carrying 12:03 keeps 12:05, so a late report cannot move it back; lastReadSeq has no such
    // guard and takes a lower number as given.
    Conversation copyWith(const Changes &changes) const;

    static Conversation fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const Conversation &, const Conversation &) = default;
};

// The identifying part of a Conversation, without counters, last message or version; it cannot
// stand in for the full record in the cache.
struct ConversationRef {
    QString id;
    ConversationKind kind = ConversationKind::direct;
    std::optional<QString> title;
    std::optional<ActorRef> peer;
    NotifyLevel notifyLevel = NotifyLevel::all;
    QString displayName() const;
    static ConversationRef fromJson(const QJsonObject &json);
    friend bool operator==(const ConversationRef &, const ConversationRef &) = default;
};

// Which optionals to expect depends on the type, and the struct does not enforce it: check each
// one before use, even when the type suggests it is there.
struct ChatEvent {
    qint64 seq = 0;
    ChatEventType type = ChatEventType::unknown;
    std::optional<QString> conversationId;
    std::optional<Message> message;
    std::optional<Conversation> conversation;
    std::optional<qint64> readUpTo;
    std::optional<Timestamp> readAt;
    std::optional<QString> actorId;
    static ChatEvent fromJson(const QJsonObject &json);
    friend bool operator==(const ChatEvent &, const ChatEvent &) = default;
};

// expiresIn is a length of time, not a moment, so whoever keeps a signal must also note when it
// arrived.
struct TypingSignal {
    QString conversationId;
    std::optional<QString> threadRootId;
    ActorRef actor;
    // 1 to 15 s; 6 s when the PBX names none.
    std::chrono::milliseconds expiresIn{6000};
    static TypingSignal fromJson(const QJsonObject &json);
    friend bool operator==(const TypingSignal &, const TypingSignal &) = default;
};

// Holds its message and conversation by value, so it can be shown without a lookup in the cache.
struct MentionItem {
    Message message;
    ConversationRef conversation;
    Timestamp mentionedAt;
    bool read = false;
    static MentionItem fromJson(const QJsonObject &json);
    friend bool operator==(const MentionItem &, const MentionItem &) = default;
};

struct HitRange {
    qint64 start = 0;
    qint64 end = 0;
    friend bool operator==(const HitRange &, const HitRange &) = default;
};

struct SearchFile {
    QString id;
    QString name;
    // Optional here, unlike NodeRef::sizeBytes, so an unknown size stays distinct from an empty
    // file.
    std::optional<qint64> sizeBytes;
    QString mime = QStringLiteral("application/octet-stream");
    friend bool operator==(const SearchFile &, const SearchFile &) = default;
};

struct SearchHit {
    ConversationRef conversation;
    QString messageId;
    qint64 seq = 0;
    std::optional<QString> threadRootId;
    bool inConversation = true;
    ActorRef author;
    Timestamp sentAt;
    QString snippet;
    QList<HitRange> highlights;
    std::optional<SearchFile> file;
    static SearchHit fromJson(const QJsonObject &json);
    friend bool operator==(const SearchHit &, const SearchHit &) = default;
};

// Starts as not sent and with nothing attached, so a result left unfilled does not pass for a
// success.
struct ForwardResult {
    QString conversationId;
    bool sent = false;
    std::optional<Message> message;
    std::optional<Message> comment;
    std::optional<QString> errorCode;
    static ForwardResult fromJson(const QJsonObject &json);
    friend bool operator==(const ForwardResult &, const ForwardResult &) = default;
};

} // namespace vq
