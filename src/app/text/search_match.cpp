/*
 * Decides whether a query matches a name or a number, and which part of the name to mark. Query
 * and text go through the same folding, which also records the shown range behind each folded
 * unit, so a position found in the folded text can be traced back to what the user sees.
 * highlightMatch builds on searchHighlight, which looks only at the text, not at a number.
 */
#include "app/text/search_match.h"

#include "app/text/text_formats.h"

namespace vq {

namespace {

// Paired by index with plainLetters: both strings must stay equally long and in the same order, or
// letters fold to the wrong ones.
const QString withDiacritics = QStringLiteral(u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
const QString plainLetters = QStringLiteral(u"acelnoszzACELNOSZZ");

// Digits and "+" only.
QString numberForm(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'+')
            out.append(c);
    }
    return out;
}

} // namespace

FoldedText foldWithOrigins(const QString &shown)
{
    FoldedText out;
    out.text.reserve(shown.size());
    for (qsizetype at = 0; at < shown.size();) {
        // A valid surrogate pair is one code point; a lone surrogate stays as it is.
        const qsizetype length =
            shown[at].isHighSurrogate() && at + 1 < shown.size() && shown[at + 1].isLowSurrogate() ? 2 : 1;
        QString point = shown.mid(at, length);
        if (length == 1) {
            const qsizetype letter = withDiacritics.indexOf(point[0]);
            if (letter >= 0)
                point = plainLetters[letter];
        }
        const QString lower = point.toLower();
        for (qsizetype i = 0; i < lower.size(); ++i) {
            out.from.push_back(at);
            out.to.push_back(at + length);
        }
        out.text += lower;
        at += length;
    }
    return out;
}

QString foldForSearch(const QString &text) { return foldWithOrigins(text).text; }

bool searchMatches(const QString &query, const QString &text, const std::optional<QString> &number)
{
    const QString folded = foldForSearch(query.trimmed());
    if (folded.isEmpty())
        return false;
    if (foldForSearch(text).contains(folded))
        return true;
    // Without the isEmpty check a query with no digits would match whatever number is given, since
    // contains is true for an empty string.
    const QString digits = numberForm(folded);
    return number && !digits.isEmpty() && numberForm(*number).contains(digits);
}

std::optional<TextRange> searchHighlight(const QString &shown, const QString &query)
{
    const QString folded = foldForSearch(query.trimmed());
    if (folded.isEmpty())
        return std::nullopt;
    const FoldedText text = foldWithOrigins(shown);
    const qsizetype at = text.text.indexOf(folded);
    if (at < 0)
        return std::nullopt;
    // For "Łódź" and the query "od" the folded text is "lodz": at is 1, start is 1 and the last
    // matched unit ends at 3, so the range covers "ód" with length 2.
    const qsizetype start = text.from[size_t(at)];
    return TextRange{start, text.to[size_t(at + folded.size() - 1)] - start};
}

// The three pieces are escaped after cutting, because the range counts units of the unescaped
// text.
QString highlightMatch(const QString &shown, const QString &query, const QString &style)
{
    const std::optional<TextRange> range = searchHighlight(shown, query);
    if (!range)
        return shown.toHtmlEscaped();
    return shown.left(range->start).toHtmlEscaped() + QStringLiteral("<span style=\"") + style + QStringLiteral("\">")
        + shown.mid(range->start, range->length).toHtmlEscaped() + QStringLiteral("</span>")
        + shown.mid(range->start + range->length).toHtmlEscaped();
}

} // namespace vq
