// The event-stream parser fed with arbitrary bytes: however the text is cut into chunks (the first
// byte picks the cuts), the frames are the same as from the text in one piece.
//
// When the second byte is one of 0x5C to 0x5F (one input in sixty-four), the rest of the input is repeated up to 1 MiB before it is
// cut: a line or an event that goes on over tens of thousands of chunks, where work that grows with the
// square of its length runs into the fuzzer's time limit.

#include "features/chat/data/sse_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace vq;

namespace {

constexpr qsizetype longText = 1024 * 1024;

QList<SseFrame> frames(QByteArrayView bytes, qsizetype step, bool *overlong = nullptr)
{
    Utf8ChunkDecoder decoder;
    SseParser parser;
    QList<SseFrame> out;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        out += parser.add(decoder.decode(bytes.sliced(at, std::min<qsizetype>(step, bytes.size() - at))));
    if (overlong)
        *overlong = parser.overlong();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype step = 1 + data[0] % 17;
    const bool repeated = (data[1] & 0xFC) == 0x5C;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    if (input.isEmpty())
        return 0;
    QByteArray built;
    if (repeated) {
        built.reserve(longText + input.size());
        while (built.size() < longText)
            built.append(input);
    }
    const QByteArrayView text = repeated ? QByteArrayView(built) : input;
    bool wholeOverlong = false;
    bool cutOverlong = false;
    const auto whole = frames(text, text.size() + 1, &wholeOverlong);
    if (frames(text, step, &cutOverlong) != whole || cutOverlong != wholeOverlong)
        std::abort();
    if (!repeated && frames(text, 1) != whole)
        std::abort();
    return 0;
}
