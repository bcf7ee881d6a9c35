// The event-stream parser fed with arbitrary bytes: however the text is cut into chunks (the first
// byte picks the cuts), the frames are the same as from the text in one piece.
//
// When the second byte is one of 0x5C to 0x5F (one input in sixty-four), the rest of the input is fed
// to the parser again and again instead, in chunks of at least 512 bytes: up to 16 MiB when it holds no
// line end (one line that never ends, which the parser must refuse once it passes its limit), else up
// to 256 KiB of lines and events. Work that grows with the square of a line's length runs into the
// fuzzer's time limit there (the parser that searched an unfinished line again from its start with
// each chunk took far over 10 s).

#include "features/chat/data/sse_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace vq;

namespace {

constexpr qsizetype longLine = 16 * 1024 * 1024;
constexpr qsizetype manyLines = 256 * 1024;

QList<SseFrame> frames(QByteArrayView bytes, qsizetype step)
{
    Utf8ChunkDecoder decoder;
    SseParser parser;
    QList<SseFrame> out;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        out += parser.add(decoder.decode(bytes.sliced(at, std::min<qsizetype>(step, bytes.size() - at))));
    return out;
}

void repeated(QByteArrayView input)
{
    const bool lineEnds = input.contains('\n') || input.contains('\r');
    // Chunks of at least 512 bytes, as a socket delivers them.
    QByteArray chunk;
    while (chunk.size() < 512)
        chunk.append(input);
    SseParser parser;
    qsizetype fed = 0;
    while (fed < (lineEnds ? manyLines : longLine) && !parser.overlong()) {
        (void)parser.add(chunk);
        fed += chunk.size();
    }
    // A line without an end is refused once it passes the limit.
    if (!lineEnds && (parser.overlong() != (fed > SseParser::maxLineBytes)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype step = 1 + data[0] % 17;
    const QByteArrayView text(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    if (text.isEmpty())
        return 0;
    if ((data[1] & 0xFC) == 0x5C) {
        repeated(text);
        return 0;
    }
    const auto whole = frames(text, text.size() + 1);
    if (frames(text, step) != whole || frames(text, 1) != whole)
        std::abort();
    return 0;
}
