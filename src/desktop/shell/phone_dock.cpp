/*
 * Pure text rules for the dial box: they edit, filter and interpret its text from their arguments
 * alone and keep no state.
 */
#include "desktop/shell/phone_dock.h"

#include "app/text/search_match.h"

#include <algorithm>

namespace vq {

DialBoxValue pressDockKey(const DialBoxValue &value, QChar key)
{
    int start = value.selectionStart;
    int end = value.selectionEnd;
    const int size = int(value.text.size());
    // Must run before the clamp, which would turn -1 into 0 and put the key at the front. In
    // "1234" a selection from 3 to 1 is swapped to 1 to 3, so key 5 gives "154" with the caret at
    // 2.
    if (start < 0 || end < 0)
        start = end = size;
    start = std::clamp(start, 0, size);
    end = std::clamp(end, 0, size);
    if (end < start)
        std::swap(start, end);
    QString text = value.text;
    text.replace(start, end - start, key);
    return DialBoxValue{text, start + 1, start + 1};
}

QString keypadFiltered(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'*' || c == u'#' || c == u' ')
            out.append(c);
    }
    return out;
}

DockDial dockDialTarget(const QString &text, const QList<TeamMember> &team)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::monostate{};
    // Whole code points, so a letter stored as a surrogate pair still makes the text a name: "12a"
    // is looked up, "12*" is dialled.
    const QList<uint> points = trimmed.toUcs4();
    if (std::none_of(points.begin(), points.end(), [](uint c) { return QChar::isLetter(char32_t(c)); }))
        return DockCall{trimmed, std::nullopt};
    for (const TeamMember &member : team) {
        if (!member.self && searchMatches(trimmed, member.displayName, member.primaryNumber))
            return DockCall{member.primaryNumber, member.displayName};
    }
    return DockNobodyFound{};
}

} // namespace vq
