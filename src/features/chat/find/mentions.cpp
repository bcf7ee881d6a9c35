#include "features/chat/find/mentions.h"

#include "app/text/text_formats.h"

#include <QRegularExpression>

#include <algorithm>

namespace vq {

ComposerMention ComposerMention::person(const ActorRef &actor)
{
    return {QStringLiteral("@") + actor.displayName, QStringLiteral("<@") + actor.id + QStringLiteral(">")};
}

ComposerMention ComposerMention::everyone(const QString &word)
{
    return {QStringLiteral("@") + word, QStringLiteral("<@all>")};
}

ComposerMention ComposerMention::fromJson(const QJsonObject &json)
{
    return {json.value(QStringLiteral("label")).toString(), json.value(QStringLiteral("token")).toString()};
}

QJsonObject ComposerMention::toJson() const
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("token"), token}};
}

namespace {

// Each occurrence of label that is not followed by a letter or a digit, replaced by what replace gives.
QString replaceLabel(const QString &text, const QString &label, const QString &replacement)
{
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(label); at >= 0; at = text.indexOf(label, from)) {
        const qsizetype end = at + label.size();
        out += QStringView(text).mid(from, at - from);
        out += mentionEndsAt(text, end) ? replacement : label;
        from = end;
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

bool mentionEndsAt(const QString &text, qsizetype end)
{
    return end >= text.size() || !text.at(end).isLetterOrNumber();
}

QString encodeMentions(QString text, QList<ComposerMention> mentions)
{
    std::stable_sort(mentions.begin(), mentions.end(), [](const ComposerMention &a, const ComposerMention &b) {
        return a.label.size() > b.label.size();
    });
    for (const ComposerMention &mention : mentions) {
        if (!mention.label.isEmpty())
            text = replaceLabel(text, mention.label, mention.token);
    }
    return text;
}

bool containsMention(const QString &text, const QString &label)
{
    if (label.isEmpty())
        return false;
    for (qsizetype at = text.indexOf(label); at >= 0; at = text.indexOf(label, at + 1)) {
        if (mentionEndsAt(text, at + label.size()))
            return true;
    }
    return false;
}

QString unmention(const QString &text, const ComposerMention &mention)
{
    if (mention.label.isEmpty())
        return text;
    return replaceLabel(text, mention.label, mention.label.startsWith(u'@') ? mention.label.mid(1) : mention.label);
}

DecodedMentions decodeMentions(const QString &text, const QList<ActorRef> &actors, const QString &everyoneWord)
{
    DecodedMentions out;
    qsizetype from = 0;
    for (auto it = mentionToken().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out.text += QStringView(text).mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        const QString id = match.captured(1);
        std::optional<ComposerMention> mention;
        if (id == QLatin1String("all")) {
            mention = ComposerMention::everyone(everyoneWord);
        } else {
            const auto actor =
                std::find_if(actors.begin(), actors.end(), [&](const ActorRef &a) { return a.id == id; });
            if (actor != actors.end())
                mention = ComposerMention::person(*actor);
        }
        if (!mention) {
            out.text += QLatin1Char('@');
            continue;
        }
        if (!out.mentions.contains(*mention))
            out.mentions.append(*mention);
        out.text += mention->label;
    }
    out.text += QStringView(text).mid(from);
    return out;
}

std::optional<MentionQuery> mentionQueryAt(const QString &text, qsizetype caret)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    static const QRegularExpression typed(QStringLiteral("(?:^|\\s)@([^\\s@]*)$"));
    const QRegularExpressionMatch match = typed.match(QStringView(text).left(caret));
    if (!match.hasMatch())
        return std::nullopt;
    const QString query = match.captured(1);
    return MentionQuery{query, caret - query.size() - 1};
}

bool mentionMatches(const QString &name, const QString &query)
{
    const QString folded = foldForSearch(query);
    if (folded.isEmpty())
        return true;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = foldForSearch(name).split(blanks, Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [&](const QString &word) { return word.startsWith(folded); });
}

QList<MentionPiece> mentionPieces(const QString &text, const QList<ActorRef> &actors, const QString &everyoneWord)
{
    QList<MentionPiece> out;
    qsizetype from = 0;
    for (auto it = mentionToken().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > from)
            out.append({text.mid(from, match.capturedStart() - from), std::nullopt});
        from = match.capturedEnd();
        const QString id = match.captured(1);
        QString name;
        if (id == QLatin1String("all")) {
            name = everyoneWord;
        } else {
            const auto actor =
                std::find_if(actors.begin(), actors.end(), [&](const ActorRef &a) { return a.id == id; });
            if (actor != actors.end())
                name = actor->displayName;
        }
        out.append({QStringLiteral("@") + name, id});
    }
    if (from < text.size())
        out.append({text.mid(from), std::nullopt});
    return out;
}

QVariantList mentionPieceMaps(const QList<MentionPiece> &pieces)
{
    QVariantList out;
    for (const MentionPiece &piece : pieces)
        out.append(
            QVariantMap{{QStringLiteral("text"), piece.text}, {QStringLiteral("id"), piece.id.value_or(QString())}});
    return out;
}

} // namespace vq
