#include "features/chat/data/sse_parser.h"

#include <algorithm>
#include <cstring>

namespace vq {

namespace {

// U+FFFD in UTF-8.
constexpr QByteArrayView replacement("\xEF\xBF\xBD", 3);

} // namespace

QByteArray Utf8ChunkDecoder::decode(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + m_heldSize);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    // [run, i) is checked and not yet copied out; a character in progress starts at start, or among the
    // held bytes when an earlier chunk began it (start == run == 0 then, and the held bytes go first).
    qsizetype run = 0;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        if (m_needed == 0) {
            // Plain ASCII, nearly all of the stream, eight bytes at a time.
            while (size - i >= 8) {
                quint64 word;
                std::memcpy(&word, data + i, sizeof word);
                if (word & 0x8080808080808080ULL)
                    break;
                i += 8;
            }
            if (i == size)
                break;
        }
        const unsigned char byte = data[i];
        if (m_needed == 0) {
            if (byte < 0x80) {
                ++i;
                continue;
            }
            if (byte >= 0xC2 && byte <= 0xDF) {
                m_needed = 1;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                m_lower = byte == 0xE0 ? 0xA0 : 0x80;
                m_upper = byte == 0xED ? 0x9F : 0xBF;
                m_needed = 2;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                m_lower = byte == 0xF0 ? 0x90 : 0x80;
                m_upper = byte == 0xF4 ? 0x8F : 0xBF;
                m_needed = 3;
            } else {
                out.append(bytes.sliced(run, i - run));
                out.append(replacement);
                run = ++i;
                continue;
            }
            start = i++;
            continue;
        }
        if (byte < m_lower || byte > m_upper) {
            // The sequence so far is one replacement; this byte starts afresh.
            out.append(bytes.sliced(run, start - run));
            out.append(replacement);
            m_heldSize = 0;
            m_needed = m_seen = 0;
            m_lower = 0x80;
            m_upper = 0xBF;
            run = start = i;
            continue;
        }
        ++i;
        m_lower = 0x80;
        m_upper = 0xBF;
        if (++m_seen == m_needed) {
            // Complete: its bytes go out as they came, the held ones first.
            out.append(m_held, m_heldSize);
            m_heldSize = 0;
            m_needed = m_seen = 0;
        }
    }
    if (m_needed == 0) {
        out.append(bytes.sliced(run, size - run));
        return out;
    }
    out.append(bytes.sliced(run, start - run));
    for (qsizetype k = start; k < size; ++k)
        m_held[m_heldSize++] = char(data[k]);
    return out;
}

void SseParser::fail()
{
    m_overlong = true;
    m_text = QByteArray();
    m_data.clear();
    m_offset = m_scanned = m_eventBytes = 0;
}

QList<SseFrame> SseParser::add(QByteArrayView chunk)
{
    QList<SseFrame> frames;
    if (m_overlong)
        return frames;
    // Chunks of a burst complete about as many frames each, and the list then grows at most once.
    if (m_lastFrames > 0)
        frames.reserve(m_lastFrames);
    m_text.append(chunk);
    const char *text = m_text.constData();
    const qsizetype size = m_text.size();
    qsizetype start = m_offset;
    // The unfinished line was searched up to m_scanned by the chunks before.
    qsizetype i = std::max(start, m_scanned);
    // The next line end is the nearer of the next LF and the next CR, each found by memchr; a CR is
    // rare here, so where the next one lies is kept for the lines before it.
    const char *cr = static_cast<const char *>(std::memchr(text + i, '\r', std::size_t(size - i)));
    while (i < size) {
        if (cr && cr < text + i)
            cr = static_cast<const char *>(std::memchr(text + i, '\r', std::size_t(size - i)));
        const char *lf = static_cast<const char *>(std::memchr(text + i, '\n', std::size_t(size - i)));
        const char *end = !cr ? lf : !lf ? cr : std::min(cr, lf);
        if (!end)
            break;
        i = end - text;
        const char c = *end;
        qsizetype next = i + 1;
        if (c == '\r') {
            if (next == size)
                break; // an LF may still follow in the next chunk
            if (text[next] == '\n')
                ++next;
        }
        if (i - start > maxLineBytes) {
            fail();
            return frames;
        }
        handleLine(QByteArrayView(text + start, i - start), frames);
        if (m_overlong)
            return frames;
        start = i = next;
    }
    // No line end lies between start and i (a CR held back at the end is looked at again).
    if (i < size && text[i] != '\r')
        i = size;
    if (i - start > maxLineBytes) {
        fail();
        return frames;
    }
    m_offset = start;
    m_scanned = i;
    // Dropping the handled text only once it is at least half of what is kept keeps the work linear.
    if (m_offset > 0 && m_offset * 2 >= m_text.size()) {
        m_text.remove(0, m_offset);
        m_scanned -= m_offset;
        m_offset = 0;
    }
    m_lastFrames = frames.size();
    return frames;
}

QByteArray SseParser::eventName(QByteArrayView name)
{
    // A stream names few kinds of events, mostly the same one in a row: the last name is shared rather
    // than copied again for each event.
    if (name.isEmpty())
        return name.toByteArray();
    if (QByteArrayView(m_lastEvent) != name)
        m_lastEvent = name.toByteArray();
    return m_lastEvent;
}

void SseParser::handleLine(QByteArrayView line, QList<SseFrame> &frames)
{
    if (line.isEmpty()) {
        // One data line, the usual case, is handed on as it is rather than copied by a join.
        if (m_data.size() == 1)
            frames.append(SseData{std::move(m_data.front()), std::move(m_event)});
        else if (!m_data.isEmpty())
            frames.append(SseData{m_data.join('\n'), std::move(m_event)});
        m_data.clear();
        m_eventBytes = 0;
        m_event.reset();
        m_hasId = false;
        return;
    }
    if (line.front() == ':') {
        frames.append(SsePing{});
        return;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView name = colon < 0 ? line : line.first(colon);
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    if (value.startsWith(' '))
        value = value.sliced(1);
    if (name == "data") {
        // The joined data: the lines and the line feeds between them.
        m_eventBytes += value.size() + (m_data.isEmpty() ? 0 : 1);
        if (m_eventBytes > maxEventBytes) {
            fail();
            return;
        }
        m_data.append(value.toByteArray());
    } else if (name == "event")
        m_event = eventName(value);
    else if (name == "id") {
        m_id.truncate(0);
        m_id.append(value);
        m_hasId = true;
    }
}

} // namespace vq
