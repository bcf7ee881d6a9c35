#pragma once
// Cuts the text of a server-sent event stream into frames. Text arrives in chunks of any size; a line
// may end with LF, CR LF or CR alone, and a CR at the very end of a chunk waits for the next one to know
// whether an LF follows. The parser keeps an offset into its text instead of cutting lines off the
// front, so a chunk holding many lines costs time in proportion to its length.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <variant>

namespace vq {

// The answer arrived and the stream is open; always the first frame of a connection.
struct SseOpened {
    friend bool operator==(const SseOpened &, const SseOpened &) = default;
};
// A comment line: the server's keep-alive.
struct SsePing {
    friend bool operator==(const SsePing &, const SsePing &) = default;
};
// One complete event: its data lines joined with "\n", and its name when it had one.
struct SseData {
    QString data;
    std::optional<QString> event;
    friend bool operator==(const SseData &, const SseData &) = default;
};

using SseFrame = std::variant<SseOpened, SsePing, SseData>;

class SseParser {
public:
    // Appends a chunk and gives the frames it completed, in order.
    QList<SseFrame> add(QStringView chunk);

private:
    void handleLine(QStringView line, QList<SseFrame> &frames);

    QString m_text;
    qsizetype m_offset = 0;
    std::optional<QString> m_event;
    QStringList m_data;
    // Collected as the format asks; the resume position the client sends is its own.
    std::optional<QString> m_id;
};

// UTF-8 bytes to text across chunks: a character split between two chunks comes out whole, and each
// malformed sequence becomes one U+FFFD by the same rule wherever the chunks are cut, so that any
// split of a stream decodes to the same text. (Qt's decoder counts replacements differently when a
// malformed sequence is cut.)
class Utf8ChunkDecoder {
public:
    QString decode(QByteArrayView bytes);

private:
    char32_t m_codePoint = 0;
    int m_needed = 0;
    int m_seen = 0;
    unsigned char m_lower = 0x80;
    unsigned char m_upper = 0xBF;
};

} // namespace vq
