#pragma once
// Cuts the text of a server-sent event stream into frames. Text arrives in chunks of any size; a line
// may end with LF, CR LF or CR alone, and a CR at the very end of a chunk waits for the next one to know
// whether an LF follows. The parser keeps an offset into its text instead of cutting lines off the
// front, so a chunk holding many lines costs time in proportion to its length.

#include <QList>
#include <QString>
#include <QStringDecoder>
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

// UTF-8 bytes to text across chunks: a character split between two chunks comes out whole, malformed
// sequences become U+FFFD.
class Utf8ChunkDecoder {
public:
    QString decode(QByteArrayView bytes) { return m_decoder.decode(bytes); }

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

} // namespace vq
