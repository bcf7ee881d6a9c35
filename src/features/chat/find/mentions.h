#pragma once
// Mentions in message text. On the wire a mention is a token ("<@actor-id>", "<@all>" for everyone); in
// the composer the user sees a label ("@Anna Nowak", "@everyone"). These functions convert between the
// two, find the mention being typed, match members against it, and cut a shown text into plain pieces
// and mention pieces.

#include "features/chat/data/chat_records.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace vq {

struct ComposerMention {
    QString label;
    QString token;

    static ComposerMention person(const ActorRef &actor);
    static ComposerMention everyone(const QString &word);
    static ComposerMention fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The same mention whatever its label.
    friend bool operator==(const ComposerMention &a, const ComposerMention &b) { return a.token == b.token; }
};

// Each label replaced by its token, longest label first, where the label is not followed by a letter or
// a digit (a chosen "@Jan" leaves a typed "@Janusz" alone).
QString encodeMentions(QString text, QList<ComposerMention> mentions);
// Whether a label ending at end (an index of text) is a whole mention: nothing, or neither a letter nor a
// digit, follows it.
bool mentionEndsAt(const QString &text, qsizetype end);
// Whether the label occurs in the text as a whole mention.
bool containsMention(const QString &text, const QString &label);
// The text with each whole occurrence of the mention's label turned into the plain name (no at sign).
QString unmention(const QString &text, const ComposerMention &mention);

struct DecodedMentions {
    QList<ComposerMention> mentions;
    QString text;
};
// Each token replaced by its label ("@" alone for an actor not in the list); the mentions in the order
// of first appearance, each once.
DecodedMentions decodeMentions(const QString &text, const QList<ActorRef> &actors, const QString &everyoneWord);

struct MentionQuery {
    QString query;
    // Of the at sign, in UTF-16 units.
    qsizetype start = 0;
    friend bool operator==(const MentionQuery &, const MentionQuery &) = default;
};
// The word after an at sign that starts the text or follows white space, up to the caret.
std::optional<MentionQuery> mentionQueryAt(const QString &text, qsizetype caret);

// Whether a word of the name starts with the query (both folded); an empty query matches every name.
bool mentionMatches(const QString &name, const QString &query);

struct MentionPiece {
    QString text;
    // Mentions only: the token's id ("all" for everyone).
    std::optional<QString> id;
    friend bool operator==(const MentionPiece &, const MentionPiece &) = default;
};
// The text cut at its tokens; a token reads "@" + the actor's name (the everyone word for "all", nothing
// for an actor not in the list).
QList<MentionPiece> mentionPieces(const QString &text, const QList<ActorRef> &actors, const QString &everyoneWord);
// The pieces as the views take them: a list of maps with "text" and "id" (empty for plain text).
QVariantList mentionPieceMaps(const QList<MentionPiece> &pieces);

} // namespace vq
