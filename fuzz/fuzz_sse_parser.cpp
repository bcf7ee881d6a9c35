// The event-stream parser fed with arbitrary bytes: however the text is cut into chunks (the first
// byte picks the cuts), the frames are the same as from the text in one piece.

#include "features/chat/data/sse_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace vq;

namespace {

QList<SseFrame> frames(QByteArrayView bytes, int step)
{
    Utf8ChunkDecoder decoder;
    SseParser parser;
    QList<SseFrame> out;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        out += parser.add(decoder.decode(bytes.sliced(at, std::min<qsizetype>(step, bytes.size() - at))));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int step = 1 + data[0] % 17;
    const QByteArrayView text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const auto whole = frames(text, int(text.size()) + 1);
    if (frames(text, step) != whole || frames(text, 1) != whole)
        std::abort();
    return 0;
}
