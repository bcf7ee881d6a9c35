#include "features/chat/data/sse_parser.h"

namespace vq {

QString Utf8ChunkDecoder::decode(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char byte = data[i];
        if (m_needed == 0) {
            if (byte < 0x80) {
                // A run of ASCII in one go.
                qsizetype end = i + 1;
                while (end < size && data[end] < 0x80)
                    ++end;
                text.append(QLatin1StringView(reinterpret_cast<const char *>(data + i), end - i));
                i = end;
                continue;
            }
            ++i;
            if (byte >= 0xC2 && byte <= 0xDF) {
                m_needed = 1;
                m_codePoint = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                m_lower = byte == 0xE0 ? 0xA0 : 0x80;
                m_upper = byte == 0xED ? 0x9F : 0xBF;
                m_needed = 2;
                m_codePoint = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                m_lower = byte == 0xF0 ? 0x90 : 0x80;
                m_upper = byte == 0xF4 ? 0x8F : 0xBF;
                m_needed = 3;
                m_codePoint = byte & 0x07;
            } else {
                text.append(QChar::ReplacementCharacter);
            }
            continue;
        }
        if (byte < m_lower || byte > m_upper) {
            // The sequence so far is one replacement; this byte starts afresh.
            m_needed = m_seen = 0;
            m_codePoint = 0;
            m_lower = 0x80;
            m_upper = 0xBF;
            text.append(QChar::ReplacementCharacter);
            continue;
        }
        ++i;
        m_lower = 0x80;
        m_upper = 0xBF;
        m_codePoint = (m_codePoint << 6) | (byte & 0x3F);
        if (++m_seen == m_needed) {
            const char32_t codePoint = m_codePoint;
            text.append(QStringView(QChar::fromUcs4(codePoint)));
            m_needed = m_seen = 0;
            m_codePoint = 0;
        }
    }
    return text;
}

QList<SseFrame> SseParser::add(QStringView chunk)
{
    QList<SseFrame> frames;
    m_text.append(chunk);
    const char16_t *text = reinterpret_cast<const char16_t *>(m_text.constData());
    const qsizetype size = m_text.size();
    qsizetype start = m_offset;
    qsizetype i = start;
    while (i < size) {
        const char16_t c = text[i];
        if (c != u'\n' && c != u'\r') {
            ++i;
            continue;
        }
        qsizetype next = i + 1;
        if (c == u'\r') {
            if (next == size)
                break; // an LF may still follow in the next chunk
            if (text[next] == u'\n')
                ++next;
        }
        handleLine(QStringView(text + start, i - start), frames);
        start = i = next;
    }
    m_offset = start;
    // Dropping the handled text only once it is at least half of what is kept keeps the work linear.
    if (m_offset > 0 && m_offset * 2 >= m_text.size()) {
        m_text.remove(0, m_offset);
        m_offset = 0;
    }
    return frames;
}

void SseParser::handleLine(QStringView line, QList<SseFrame> &frames)
{
    if (line.isEmpty()) {
        // One data line, the usual case, is handed on as it is rather than copied by a join.
        if (m_data.size() == 1)
            frames.append(SseData{std::move(m_data.front()), m_event});
        else if (!m_data.isEmpty())
            frames.append(SseData{m_data.join(u'\n'), m_event});
        m_data.clear();
        m_event.reset();
        m_id.reset();
        return;
    }
    if (line.front() == u':') {
        frames.append(SsePing{});
        return;
    }
    const qsizetype colon = line.indexOf(u':');
    const QStringView name = colon < 0 ? line : line.first(colon);
    QStringView value = colon < 0 ? QStringView() : line.sliced(colon + 1);
    if (value.startsWith(u' '))
        value = value.sliced(1);
    if (name == u"data")
        m_data.append(value.toString());
    else if (name == u"event")
        m_event = value.toString();
    else if (name == u"id")
        m_id = value.toString();
}

} // namespace vq
