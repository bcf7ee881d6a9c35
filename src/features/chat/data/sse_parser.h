#pragma once
// Cuts the text of a server-sent event stream into frames. Text arrives in chunks of any size; a line
// may end with LF, CR LF or CR alone, and a CR at the very end of a chunk waits for the next one to know
// whether an LF follows. The parser keeps an offset into its text instead of cutting lines off the
// front, so a chunk holding many lines costs time in proportion to its length; and it remembers how far
// it has looked for a line end, so a line that grows over many chunks is scanned once, not again from
// its start with each chunk.
//
// What a server may send is bounded: a line longer than maxLineBytes, or an event whose data lines
// together pass maxEventBytes, fails the stream (overlong()), far above the largest message, member list
// or file event the PBX sends. The connection then ends as after any other failure and is opened again
// after the back-off, rather than holding and scanning text without end.
//
// The stream stays UTF-8 from the socket to the frames: the decoder only replaces what is malformed,
// and the line ends are ASCII bytes that never occur inside a longer character, so the frames' text is
// the same as decoding the whole stream would give, without widening a burst of events to UTF-16 and
// narrowing each event back for its JSON reader.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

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
// One complete event: its data lines joined with "\n", and its name when it had one; both well-formed
// UTF-8.
struct SseData {
    QByteArray data;
    std::optional<QByteArray> event;
    friend bool operator==(const SseData &, const SseData &) = default;
};

using SseFrame = std::variant<SseOpened, SsePing, SseData>;

class SseParser {
public:
    static constexpr qsizetype maxLineBytes = 8 * 1024 * 1024;
    static constexpr qsizetype maxEventBytes = 16 * 1024 * 1024;

    // Appends a chunk of well-formed UTF-8 (what Utf8ChunkDecoder gives) and gives the frames it
    // completed, in order. Once the stream is overlong it keeps nothing and gives nothing more.
    QList<SseFrame> add(QByteArrayView chunk);
    // A line or an event passed its limit: the frames before it were given, the rest is dropped.
    bool overlong() const { return m_overlong; }

private:
    void fail();
    void handleLine(QByteArrayView line, QList<SseFrame> &frames);
    QByteArray eventName(QByteArrayView name);

    QByteArray m_text;
    qsizetype m_offset = 0;
    // Where the search for the next line end goes on: no line end lies between m_offset and here.
    qsizetype m_scanned = 0;
    // Bytes of the data lines of the event being collected.
    qsizetype m_eventBytes = 0;
    bool m_overlong = false;
    std::optional<QByteArray> m_event;
    QByteArray m_lastEvent;
    QList<QByteArray> m_data;
    // Collected as the format asks; the resume position the client sends is its own. The text keeps its
    // room from event to event (every event of a burst has an id).
    QByteArray m_id;
    bool m_hasId = false;
    // How many frames the last chunk completed: the room the next one's list starts with.
    qsizetype m_lastFrames = 0;
};

// UTF-8 bytes to well-formed UTF-8 across chunks: a character split between two chunks comes out
// whole (with the chunk that completes it), and each malformed sequence becomes one U+FFFD by the same
// rule wherever the chunks are cut (the maximal subpart rule), so that any split of a stream gives the
// same text. Well-formed input comes out as it went in. (Qt's decoder counts replacements differently
// when a malformed sequence is cut.)
class Utf8ChunkDecoder {
public:
    QByteArray decode(QByteArrayView bytes);

private:
    // The lead and continuation bytes of a character not yet complete at the end of the last chunk.
    char m_held[4] = {};
    int m_heldSize = 0;
    int m_needed = 0;
    int m_seen = 0;
    unsigned char m_lower = 0x80;
    unsigned char m_upper = 0xBF;
};

} // namespace vq
