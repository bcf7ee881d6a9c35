#pragma once
// The one text-matching rule of every search: a query matches a name when the folded name holds the
// folded, trimmed query, or (with a number given) when the number's digits and "+" hold the query's
// digits and "+". highlightMatch marks the first place a name matches, in whole characters of the
// shown text even where lower case changes a character's length ("İ" folds to two).

#include <QString>

#include <optional>
#include <vector>

namespace vq {

// A text folded for search, with, for each UTF-16 unit of the folded text, the range of the shown
// text's code point it came from.
struct FoldedText {
    QString text;
    std::vector<qsizetype> from;
    std::vector<qsizetype> to;
};
FoldedText foldWithOrigins(const QString &shown);

bool searchMatches(const QString &query, const QString &text, const std::optional<QString> &number = std::nullopt);

struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const TextRange &, const TextRange &) = default;
};
// The part of shown that the first match of query covers; none for a blank query or no match in the
// text (a match by number marks nothing).
std::optional<TextRange> searchHighlight(const QString &shown, const QString &query);

// shown as rich text, escaped, its first match wrapped in <span style="style">.
QString highlightMatch(const QString &shown, const QString &query, const QString &style);

} // namespace vq
