/*
 * Strips explicit direction controls, testing first so that text without them skips the copying
 * loop.
 */
#include "core/bidi_text.h"

#include <algorithm>

namespace vq {

bool isBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool hasBidiControls(const QString &text) { return std::any_of(text.begin(), text.end(), isBidiControl); }

QString withoutBidiControls(const QString &text)
{
    if (!hasBidiControls(text))
        return text;
    QString out;
    // The result is never longer than the input, so one reservation is enough.
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isBidiControl(c))
            out += c;
    }
    return out;
}

} // namespace vq
