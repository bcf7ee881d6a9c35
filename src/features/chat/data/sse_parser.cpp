#include "features/chat/data/sse_parser.h"

namespace vq {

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
        if (!m_data.isEmpty())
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
