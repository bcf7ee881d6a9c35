#include "features/chat/data/raw_json.h"

#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VQ_RAW_JSON_SSE2 1
#endif

namespace vq {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype skipSpace(QByteArrayView text, qsizetype i)
{
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return i;
}

// i at an opening quote: the index after the closing one.
qsizetype skipString(QByteArrayView text, qsizetype i)
{
    const char *data = text.data();
    const qsizetype size = text.size();
    ++i;
#ifdef VQ_RAW_JSON_SSE2
    // Sixteen bytes at a time to the next quote or backslash: most of a message's text is inside
    // strings (its ids, names and text), which a byte at a time crossed slowly.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (size - i >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const int found =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
        if (found == 0) {
            i += 16;
            continue;
        }
        i += std::countr_zero(unsigned(found));
        if (data[i] == '"')
            return i + 1;
        i += 2; // the backslash and the character it escapes
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == '\\')
            ++i;
        else if (data[i] == '"')
            return i + 1;
    }
    return size;
}

// i at the first character of a value: the index after it.
qsizetype skipValue(QByteArrayView text, qsizetype i)
{
    if (i >= text.size())
        return i;
    if (text[i] == '"')
        return skipString(text, i);
    if (text[i] == '{' || text[i] == '[') {
        int depth = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"') {
                i = skipString(text, i);
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return i + 1;
            ++i;
        }
        return i;
    }
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !isSpace(text[i]))
        ++i;
    return i;
}

} // namespace

QByteArrayView rawMember(QByteArrayView json, QByteArrayView key)
{
    qsizetype i = skipSpace(json, 0);
    if (i >= json.size() || json[i] != '{')
        return {};
    i = skipSpace(json, i + 1);
    while (i < json.size() && json[i] == '"') {
        const qsizetype keyEnd = skipString(json, i);
        const QByteArrayView name = json.sliced(i + 1, std::max<qsizetype>(keyEnd - i - 2, 0));
        i = skipSpace(json, keyEnd);
        if (i >= json.size() || json[i] != ':')
            return {};
        const qsizetype start = skipSpace(json, i + 1);
        const qsizetype end = skipValue(json, start);
        if (name == key)
            return json.sliced(start, end - start);
        i = skipSpace(json, end);
        if (i >= json.size() || json[i] != ',')
            return {};
        i = skipSpace(json, i + 1);
    }
    return {};
}

} // namespace vq
