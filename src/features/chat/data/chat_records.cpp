/*
 * Converts the chat's records between JSON and typed values and derives the texts that lists show
 * for them. Reading is strict about the fields a record cannot do without and falls back to a
 * default or none for the others, so an answer with fewer fields stays usable. Writing leaves out
 * optional values that are not set and uses the same keys, so the reading side restores them as
 * none. Nested records are read and written by their own functions, and an error in one of them
 * passes up through the record that holds it.
 */
#include "features/chat/data/chat_records.h"

#include "core/bidi_text.h"
#include "features/chat/data/record_json.h"

#include <algorithm>

namespace vq {

using namespace json;

namespace {

// These tables serve both directions, parsing and writing, so a new enum value needs its row here.
// The names are the protocol's and must match it letter by letter.
constexpr Wire<ActorKind> actorKinds[] = {{ActorKind::person, u"person"}, {ActorKind::sharedNumber, u"shared_number"}};
constexpr Wire<ActorState> actorStates[] = {{ActorState::active, u"active"}, {ActorState::departed, u"departed"}};
constexpr Wire<ConversationKind> conversationKinds[] = {{ConversationKind::direct, u"direct"},
                                                        {ConversationKind::group, u"group"}};
constexpr Wire<MemberRole> memberRoles[] = {{MemberRole::owner, u"owner"}, {MemberRole::member, u"member"}};
constexpr Wire<NotifyLevel> notifyLevels[] = {{NotifyLevel::all, u"all"},
                                              {NotifyLevel::mentions, u"mentions"},
                                              {NotifyLevel::none, u"none"}};
constexpr Wire<ReactionKind> reactionKinds[] = {{ReactionKind::agree, u"agree"},
                                                {ReactionKind::done, u"done"},
                                                {ReactionKind::thanks, u"thanks"},
                                                {ReactionKind::seen, u"seen"},
                                                {ReactionKind::question, u"question"}};
constexpr Wire<ChatEventType> eventTypes[] = {
    {ChatEventType::messageCreated, u"message.created"},
    {ChatEventType::messageDeleted, u"message.deleted"},
    {ChatEventType::messageUpdated, u"message.updated"},
    {ChatEventType::conversationCreated, u"conversation.created"},
    {ChatEventType::conversationUpdated, u"conversation.updated"},
    {ChatEventType::conversationLeft, u"conversation.left"},
    {ChatEventType::readUpdated, u"read.updated"},
    {ChatEventType::settingsUpdated, u"settings.updated"},
    {ChatEventType::unknown, u""},
};

// Polish for "everyone"; it replaces the token for all members in previews, whatever word another
// caller of renderMentionTokens passes.
const QString everyoneWordOfPreviews = QStringLiteral("wszyscy");

// Leaves the key out when there is no value, rather than writing null. The value must convert to a
// QJsonValue by itself, which is why timestamps have putTime.
template <typename T> void put(QJsonObject &json, const char *key, const std::optional<T> &value)
{
    if (value)
        json.insert(QLatin1String(key), *value);
}

void putTime(QJsonObject &json, const char *key, const std::optional<Timestamp> &value)
{
    if (value)
        json.insert(QLatin1String(key), formatTimestamp(*value));
}

// Only a missing object gives none through this path; one that is there is read in full, and an
// error inside it is not caught here, so it fails the outer record as well.
template <typename T> std::optional<T> readOptional(const QJsonObject &json, const char *key)
{
    if (auto object = optionalObject(json, key))
        return T::fromJson(*object);
    return std::nullopt;
}

// A group goes by its title and a direct conversation by its peer, even if the direct one carries
// a title. The result is empty when the title or peer is missing, so whoever shows it must be
// ready for an empty name.
QString displayNameOf(ConversationKind kind, const std::optional<QString> &title, const std::optional<ActorRef> &peer)
{
    if (kind == ConversationKind::group)
        return title.value_or(QString());
    return peer ? peer->displayName : QString();
}

} // namespace

QString wireName(ActorKind value) { return wireName(actorKinds, value); }
QString wireName(ActorState value) { return wireName(actorStates, value); }
QString wireName(ConversationKind value) { return wireName(conversationKinds, value); }
QString wireName(MemberRole value) { return wireName(memberRoles, value); }
QString wireName(NotifyLevel value) { return wireName(notifyLevels, value); }
QString wireName(ReactionKind value) { return wireName(reactionKinds, value); }
QString wireName(ChatEventType value) { return wireName(eventTypes, value); }

// Has no fallback value, unlike the parsing of the other enums: showing an unknown reaction as
// some known one would be false, so the caller gets none and can leave it out. The comparison is
// exact, including case.
std::optional<ReactionKind> parseReactionKind(const QJsonValue &raw)
{
    if (!raw.isString())
        return std::nullopt;
    for (const auto &wire : reactionKinds) {
        if (raw.toString() == QStringView(wire.name))
            return wire.value;
    }
    return std::nullopt;
}

// Compiled once, at the first call, and shared afterwards. Group 1 holds either the actor id or
// the word all. Only lower-case hexadecimal ids match, so a token with capitals stays in the text
// as it was written.
const QRegularExpression &mentionToken()
{
    static const QRegularExpression pattern(
        QStringLiteral("<@([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|all)>"));
    return pattern;
}

// Copies the text between tokens and puts an at sign and a name in place of each token. With "Hi
// <@all>!" and the word "wszyscy", the token spans positions 3 to 9: "Hi " is copied, "@wszyscy"
// added, and the tail from 9 gives "Hi @wszyscy!".
QString renderMentionTokens(const QString &text, const QList<ActorRef> &mentions, const QString &everyoneWord)
{
    // Most texts hold no token; they skip the expression.
    if (!text.contains(QLatin1String("<@")))
        return text;
    QString out;
    qsizetype from = 0;
    auto it = mentionToken().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += QStringView(text).mid(from, match.capturedStart() - from);
        const QString captured = match.captured(1);
        out += u'@';
        if (captured == QLatin1String("all")) {
            out += everyoneWord;
        } else {
            // An id that is not among the mentions leaves just the at sign, so the raw id does not
            // reach the reader.
            const auto actor =
                std::find_if(mentions.begin(), mentions.end(), [&](const ActorRef &a) { return a.id == captured; });
            if (actor != mentions.end())
                out += actor->displayName;
        }
        // The next stretch of plain text starts behind this token; after the last token the same
        // position marks the tail still to be copied.
        from = match.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

// The values fill the fields by position, so their order here has to follow the declaration of the
// struct; the same holds for the other records returned as a braced list.
ActorRef ActorRef::fromJson(const QJsonObject &json)
{
    // Names come from other people: no control may reorder what they read.
    return {requireText(json, "id"), withoutBidiControls(requireText(json, "displayName")),
            optionalText(json, "numberLabel"),
            parseWire(actorKinds, json.value(QLatin1String("kind")), ActorKind::person),
            parseWire(actorStates, json.value(QLatin1String("state")), ActorState::active)};
}

QJsonObject ActorRef::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), id}, {QStringLiteral("displayName"), displayName}};
    put(json, "numberLabel", numberLabel);
    json.insert(QStringLiteral("kind"), wireName(kind));
    json.insert(QStringLiteral("state"), wireName(state));
    return json;
}

// The role lies beside the actor's own fields in one flat object, so the same object is read
// twice, not a nested one.
ConversationMember ConversationMember::fromJson(const QJsonObject &json)
{
    return {ActorRef::fromJson(json), parseWire(memberRoles, json.value(QLatin1String("role")), MemberRole::member)};
}

// Also a flat object. A missing presence is handed on as empty text, which leaves it to
// parseTeamPresence alone to decide what that means.
Person Person::fromJson(const QJsonObject &json)
{
    return {ActorRef::fromJson(json), optionalText(json, "departmentName"),
            parseTeamPresence(optionalText(json, "presence").value_or(QString())),
            optionalText(json, "subscriberNumber")};
}

// The name is cleaned like a person's: a right-to-left override before "gpj.exe" would make a
// program look like a file ending in "exe.jpg". Without a type the file counts as plain binary
// data.
NodeRef NodeRef::fromJson(const QJsonObject &json)
{
    return {requireText(json, "id"), withoutBidiControls(requireText(json, "name")), requireInt(json, "sizeBytes"),
            textOr(json, "mime", QStringLiteral("application/octet-stream")), boolOr(json, "hasThumbnail", false)};
}

QJsonObject NodeRef::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("sizeBytes"), sizeBytes},
            {QStringLiteral("mime"), mime},
            {QStringLiteral("hasThumbnail"), hasThumbnail}};
}

// An unknown kind gives none instead of an error, so a reaction added on the server's side is not
// in itself a reason to refuse the message.
std::optional<Reaction> Reaction::fromJson(const QJsonObject &json)
{
    const auto kind = parseReactionKind(json.value(QLatin1String("kind")));
    if (!kind)
        return std::nullopt;
    return Reaction{*kind, intOr(json, "count", 0), boolOr(json, "mine", false)};
}

QJsonObject Reaction::toJson() const
{
    return {{QStringLiteral("kind"), wireName(kind)}, {QStringLiteral("count"), count}, {QStringLiteral("mine"), mine}};
}

ThreadSummary ThreadSummary::fromJson(const QJsonObject &json)
{
    return {intOr(json, "replyCount", 0), requireTime(json, "lastReplyAt")};
}

QJsonObject ThreadSummary::toJson() const
{
    return {{QStringLiteral("replyCount"), replyCount}, {QStringLiteral("lastReplyAt"), timeValue(lastReplyAt)}};
}

ForwardedFrom ForwardedFrom::fromJson(const QJsonObject &json)
{
    return {textOr(json, "authorName", QString()), requireTime(json, "sentAt")};
}

QJsonObject ForwardedFrom::toJson() const
{
    return {{QStringLiteral("authorName"), authorName}, {QStringLiteral("sentAt"), timeValue(sentAt)}};
}

VoiceNote VoiceNote::fromJson(const QJsonObject &json)
{
    VoiceNote voice;
    voice.durationMs = intOr(json, "durationMs", 0);
    const QJsonValue waveform = json.value(QLatin1String("waveform"));
    // A waveform that is missing or not a list leaves the note without one, but a list holding
    // anything other than numbers is an error.
    if (waveform.isArray()) {
        for (const QJsonValue &value : waveform.toArray()) {
            if (!value.isDouble())
                fail("waveform", "a list of numbers");
            // Levels are held to 0 to 100, so 130 becomes 100 and -5 becomes 0. The clamp works on
            // 64 bits before the narrowing to int; the other way round, 4294967301 would wrap to 5
            // and pass as a quiet level.
            voice.waveform.append(int(std::clamp<qint64>(toInt(value), 0, 100)));
        }
    }
    return voice;
}

QJsonObject VoiceNote::toJson() const
{
    QJsonArray values;
    for (int value : waveform)
        values.append(value);
    return {{QStringLiteral("durationMs"), durationMs}, {QStringLiteral("waveform"), values}};
}

// Tokens are rendered before trimming, so the test for emptiness sees what the reader would see. A
// text of blanks with the attachment "plan.pdf" gives "plan.pdf"; with neither text nor attachment
// the preview is empty.
QString Message::preview() const
{
    const QString rendered = renderMentionTokens(text.value_or(QString()), mentions, everyoneWordOfPreviews).trimmed();
    if (!rendered.isEmpty())
        return rendered;
    return attachments.isEmpty() ? QString() : attachments.first().name;
}

// Describes the files only where preview() would fall back to a file name. Its test for text has
// to stay the same as the one there, or a list could treat a message as text and as files at once.
// A voice note is excluded even though it may carry an attachment.
std::optional<PreviewFiles> Message::previewFiles() const
{
    if (attachments.isEmpty() || voice)
        return std::nullopt;
    if (!renderMentionTokens(text.value_or(QString()), mentions, everyoneWordOfPreviews).trimmed().isEmpty())
        return std::nullopt;
    return PreviewFiles{attachments.size(), attachments.first().name, attachments.first().mime};
}

// Gives a copy, so changing the result does not change the message. None means that nobody's
// reaction of this kind is listed.
std::optional<Reaction> Message::reaction(ReactionKind kind) const
{
    for (const Reaction &r : reactions) {
        if (r.kind == kind)
            return r;
    }
    return std::nullopt;
}

Message Message::fromJson(const QJsonObject &json)
{
    Message m;
    m.id = requireText(json, "id");
    m.conversationId = requireText(json, "conversationId");
    m.seq = requireInt(json, "seq");
    m.author = ActorRef::fromJson(requireObject(json, "author"));
    m.text = optionalText(json, "text");
    m.attachments = listOf<NodeRef>(json, "attachments", NodeRef::fromJson);
    m.createdAt = requireTime(json, "createdAt");
    m.deletedAt = optionalTime(json, "deletedAt");
    m.clientMessageId = optionalText(json, "clientMessageId");
    m.reactions = listOf<Reaction>(json, "reactions", Reaction::fromJson);
    m.threadRootId = optionalText(json, "threadRootId");
    m.alsoInConversation = boolOr(json, "alsoInConversation", false);
    m.thread = readOptional<ThreadSummary>(json, "thread");
    m.voice = readOptional<VoiceNote>(json, "voice");
    m.mentions = listOf<ActorRef>(json, "mentions", ActorRef::fromJson);
    m.editedAt = lenientTime(json, "editedAt");
    // A message that names no version counts as version 1, whereas a conversation without one
    // counts as 0.
    m.version = intOr(json, "version", 1);
    m.forwardedFrom = readOptional<ForwardedFrom>(json, "forwardedFrom");
    return m;
}

QJsonObject Message::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("conversationId"), conversationId},
                     {QStringLiteral("seq"), seq},
                     {QStringLiteral("author"), author.toJson()}};
    put(json, "text", text);
    json.insert(QStringLiteral("attachments"), arrayOf(attachments, [](const NodeRef &n) { return n.toJson(); }));
    json.insert(QStringLiteral("createdAt"), timeValue(createdAt));
    putTime(json, "deletedAt", deletedAt);
    put(json, "clientMessageId", clientMessageId);
    json.insert(QStringLiteral("reactions"), arrayOf(reactions, [](const Reaction &r) { return r.toJson(); }));
    put(json, "threadRootId", threadRootId);
    // False is what reading assumes when the key is missing, so only true is written; an empty
    // list of mentions is left out for the same reason.
    if (alsoInConversation)
        json.insert(QStringLiteral("alsoInConversation"), true);
    if (thread)
        json.insert(QStringLiteral("thread"), thread->toJson());
    if (voice)
        json.insert(QStringLiteral("voice"), voice->toJson());
    if (!mentions.isEmpty())
        json.insert(QStringLiteral("mentions"), arrayOf(mentions, [](const ActorRef &a) { return a.toJson(); }));
    putTime(json, "editedAt", editedAt);
    json.insert(QStringLiteral("version"), version);
    if (forwardedFrom)
        json.insert(QStringLiteral("forwardedFrom"), forwardedFrom->toJson());
    return json;
}

LastMessage LastMessage::fromJson(const QJsonObject &json)
{
    LastMessage last{textOr(json, "authorName", QString()), textOr(json, "preview", QString()),
                     requireTime(json, "createdAt"),        boolOr(json, "deleted", false),
                     boolOr(json, "voice", false),          std::nullopt};
    // Here "attachments" is one object that sums up the files, not the list a full message has
    // under the same key. Its presence already means there is a file, hence the count of 1 when
    // none is given.
    if (auto files = optionalObject(json, "attachments"))
        last.files = PreviewFiles{intOr(*files, "count", 1), textOr(*files, "firstName", QString()),
                                  textOr(*files, "firstMime", QString())};
    return last;
}

QJsonObject LastMessage::toJson() const
{
    QJsonObject json{{QStringLiteral("authorName"), authorName},
                     {QStringLiteral("preview"), preview},
                     {QStringLiteral("createdAt"), timeValue(createdAt)},
                     {QStringLiteral("deleted"), deleted}};
    if (voice)
        json.insert(QStringLiteral("voice"), true);
    if (files)
        json.insert(QStringLiteral("attachments"),
                    QJsonObject{{QStringLiteral("count"), files->count},
                                {QStringLiteral("firstName"), files->firstName},
                                {QStringLiteral("firstMime"), files->firstMime}});
    return json;
}

QString Conversation::displayName() const { return displayNameOf(kind, title, peer); }

// A change that is none means "leave as it is". A last message or peer position can therefore be
// replaced through this method but not taken away.
Conversation Conversation::copyWith(const Changes &changes) const
{
    Conversation copy = *this;
    if (changes.lastMessage)
        copy.lastMessage = changes.lastMessage;
    if (changes.lastReadSeq)
        copy.lastReadSeq = *changes.lastReadSeq;
    if (changes.lastSeq)
        copy.lastSeq = *changes.lastSeq;
    if (changes.peerReadSeq)
        copy.peerReadSeq = changes.peerReadSeq;
    // The read time moves only forward: with 10:05 held, a late answer saying 10:02 changes
    // nothing. The sequence numbers and the unread count are taken as given, so keeping those from
    // going back is up to the caller.
    copy.readAt = laterOf(readAt, changes.readAt);
    if (changes.unread)
        copy.unread = *changes.unread;
    if (changes.updatedAt)
        copy.updatedAt = *changes.updatedAt;
    return copy;
}

Conversation Conversation::fromJson(const QJsonObject &json)
{
    Conversation c;
    c.id = requireText(json, "id");
    c.kind = parseWire(conversationKinds, json.value(QLatin1String("kind")), ConversationKind::direct);
    c.title = optionalText(json, "title");
    if (c.title)
        c.title = withoutBidiControls(*c.title);
    c.peer = readOptional<ActorRef>(json, "peer");
    c.members = intOr(json, "members", 0);
    c.unread = intOr(json, "unread", 0);
    // The level wins when it is given. Without it the plain "muted" flag decides: true becomes
    // mentions, not none, so the user is still told when addressed; false or a missing flag
    // becomes all.
    const QJsonValue level = json.value(QLatin1String("notifyLevel"));
    if (!absent(level))
        c.notifyLevel = parseWire(notifyLevels, level, NotifyLevel::all);
    else
        c.notifyLevel = boolOr(json, "muted", false) ? NotifyLevel::mentions : NotifyLevel::all;
    c.lastMessage = readOptional<LastMessage>(json, "lastMessage");
    c.lastSeq = intOr(json, "lastSeq", 0);
    c.lastReadSeq = intOr(json, "lastReadSeq", 0);
    c.readAt = lenientTime(json, "readAt");
    // Stays none when not given, unlike the positions above that default to 0, so "not told"
    // remains distinct from "nothing read yet".
    c.peerReadSeq = optionalInt(json, "peerReadSeq");
    c.role = parseWire(memberRoles, json.value(QLatin1String("role")), MemberRole::member);
    c.spaceId = optionalText(json, "spaceId");
    c.updatedAt = requireTime(json, "updatedAt");
    c.version = intOr(json, "version", 0);
    return c;
}

QJsonObject Conversation::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), id}, {QStringLiteral("kind"), wireName(kind)}};
    put(json, "title", title);
    if (peer)
        json.insert(QStringLiteral("peer"), peer->toJson());
    json.insert(QStringLiteral("members"), members);
    json.insert(QStringLiteral("unread"), unread);
    // Mentions and none both count as muted, so this flag alone cannot tell them apart. The exact
    // level is written next to it, and reading prefers that one.
    json.insert(QStringLiteral("muted"), notifyLevel != NotifyLevel::all);
    json.insert(QStringLiteral("notifyLevel"), wireName(notifyLevel));
    if (lastMessage)
        json.insert(QStringLiteral("lastMessage"), lastMessage->toJson());
    json.insert(QStringLiteral("lastSeq"), lastSeq);
    json.insert(QStringLiteral("lastReadSeq"), lastReadSeq);
    putTime(json, "readAt", readAt);
    put(json, "peerReadSeq", peerReadSeq);
    json.insert(QStringLiteral("role"), wireName(role));
    put(json, "spaceId", spaceId);
    json.insert(QStringLiteral("updatedAt"), timeValue(updatedAt));
    json.insert(QStringLiteral("version"), version);
    return json;
}

QString ConversationRef::displayName() const { return displayNameOf(kind, title, peer); }

ConversationRef ConversationRef::fromJson(const QJsonObject &json)
{
    return {requireText(json, "id"),
            parseWire(conversationKinds, json.value(QLatin1String("kind")), ConversationKind::direct),
            optionalText(json, "title"), readOptional<ActorRef>(json, "peer"),
            parseWire(notifyLevels, json.value(QLatin1String("notifyLevel")), NotifyLevel::all)};
}

// Only the sequence number is required. An unfamiliar type becomes unknown instead of failing, so
// the event still carries the position it stands for. Nothing here ties the payload to the type:
// code handling a created message must still check that a message came along.
ChatEvent ChatEvent::fromJson(const QJsonObject &json)
{
    return {requireInt(json, "seq"),
            parseWire(eventTypes, json.value(QLatin1String("type")), ChatEventType::unknown),
            optionalText(json, "conversationId"),
            readOptional<Message>(json, "message"),
            readOptional<Conversation>(json, "conversation"),
            optionalInt(json, "readUpTo"),
            lenientTime(json, "readAt"),
            optionalText(json, "actorId")};
}

// The lifetime is 6000 ms when not given and is held between 1000 and 15000 ms: 200 becomes 1000
// and 60000 becomes 15000. A strange value can thus neither make the sign flicker nor leave it
// standing for long.
TypingSignal TypingSignal::fromJson(const QJsonObject &json)
{
    return {requireText(json, "conversationId"), optionalText(json, "threadRootId"),
            ActorRef::fromJson(requireObject(json, "actor")),
            std::chrono::milliseconds(std::clamp<qint64>(intOr(json, "expiresInMs", 6000), 1000, 15000))};
}

MentionItem MentionItem::fromJson(const QJsonObject &json)
{
    return {Message::fromJson(requireObject(json, "message")),
            ConversationRef::fromJson(requireObject(json, "conversation")), requireTime(json, "mentionedAt"),
            boolOr(json, "read", false)};
}

SearchHit SearchHit::fromJson(const QJsonObject &json)
{
    SearchHit hit;
    hit.conversation = ConversationRef::fromJson(requireObject(json, "conversation"));
    hit.messageId = requireText(json, "messageId");
    hit.seq = requireInt(json, "seq");
    hit.threadRootId = optionalText(json, "threadRootId");
    // A hit counts as visible in the conversation itself unless the answer says otherwise, which
    // matters for replies that live only in a thread.
    hit.inConversation = boolOr(json, "inConversation", true);
    hit.author = ActorRef::fromJson(requireObject(json, "author"));
    hit.sentAt = requireTime(json, "sentAt");
    hit.snippet = textOr(json, "snippet", QString());
    // A range needs both its bounds; one without them fails the hit rather than marking the wrong
    // part of the snippet.
    hit.highlights = listOf<HitRange>(json, "highlights", [](const QJsonObject &range) {
        return HitRange{requireInt(range, "start"), requireInt(range, "end")};
    });
    // Present only when the hit concerns a file. Its size may be missing, whereas a NodeRef must
    // have one.
    if (auto file = optionalObject(json, "file"))
        hit.file =
            SearchFile{requireText(*file, "id"), requireText(*file, "name"), strictOptionalInt(*file, "sizeBytes"),
                       textOr(*file, "mime", QStringLiteral("application/octet-stream"))};
    return hit;
}

// Describes one target conversation, so a single forward can succeed for some and fail for others.
// Only the exact status "sent" counts as success; a missing status compares unequal and counts as
// not sent. The comment is a whole message here, not the text that was passed in.
ForwardResult ForwardResult::fromJson(const QJsonObject &json)
{
    ForwardResult result{requireText(json, "conversationId"), optionalText(json, "status") == QStringLiteral("sent"),
                         readOptional<Message>(json, "message"), readOptional<Message>(json, "comment"), std::nullopt};
    if (auto error = optionalObject(json, "error"))
        result.errorCode = strictOptionalText(*error, "code");
    return result;
}

} // namespace vq
