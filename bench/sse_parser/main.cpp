// How fast the event stream's text is decoded and cut into frames: 100 MB of stream text like the
// PBX's (message events with JSON, typing events, keep-alives, Polish text) fed in 16 KiB chunks
// through the UTF-8 decoder and the parser. Prints MB/s, by elapsed time and by the thread's processor
// time.
//
// Then one line that does not end, in 16 KiB chunks: lines of 1 to 8 MiB (the limit) with their end,
// whose cost should grow with their length and not with its square, and a 64 MiB line, which the
// parser refuses at the limit, having read no more of it.

#include "../cpu_time.h"
#include "features/chat/data/sse_parser.h"

#include <algorithm>
#include <cstdio>

using namespace vq;

namespace {

QByteArray streamText(qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes + 4096);
    qint64 seq = 1;
    while (text.size() < bytes) {
        const QByteArray n = QByteArray::number(seq);
        text += "id: " + n + "\nevent: message.created\ndata: {\"seq\":" + n
            + R"(,"type":"message.created","conversationId":"6f1c2a9e-8d4b-4c1e-9a7f-2b3c4d5e6f70","message":{"id":"0b9d)"
            + n + R"(","conversationId":"6f1c2a9e-8d4b-4c1e-9a7f-2b3c4d5e6f70","seq":)" + n
            + R"(,"author":{"id":"38db0916-5806-5c05-91a0-76b02639da05","displayName":"Anna Nowak","kind":"person","state":"active"},"text":"Zażółć gęślą jaźń — spotkanie o 10:00, proszę o potwierdzenie 👍","createdAt":"2026-12-14T13:55:22.971416Z","attachments":[],"reactions":[],"version":1}})"
              "\n\n";
        if (seq % 5 == 0)
            text += "event: typing\ndata: "
                    "{\"conversationId\":\"6f1c2a9e-8d4b-4c1e-9a7f-2b3c4d5e6f70\",\"actor\":{\"id\":\"a\","
                    "\"displayName\":\"Piotr Wiśniewski\"},\"expiresInMs\":6000}\n\n";
        if (seq % 20 == 0)
            text += ": keep-alive\n\n";
        ++seq;
    }
    return text;
}

} // namespace

int main()
{
    constexpr qsizetype total = 100 * 1000 * 1000;
    constexpr qsizetype chunk = 16 * 1024;
    const QByteArray text = streamText(total);

    const bench::Span span;
    Utf8ChunkDecoder decoder;
    SseParser parser;
    qsizetype frames = 0;
    for (qsizetype at = 0; at < text.size(); at += chunk)
        frames += parser.add(decoder.decode(QByteArrayView(text).sliced(at, std::min(chunk, text.size() - at)))).size();
    const double seconds = span.wallMs() / 1e3;
    const double cpuSeconds = span.threadMs() / 1e3;
    const double megabytes = double(text.size()) / 1e6;
    std::printf("sse_parser: %.1f MB in %.3f s (thread CPU %.3f s), %lld frames: %.1f MB/s (by CPU time %.1f MB/s)\n",
                megabytes, seconds, cpuSeconds, static_cast<long long>(frames), megabytes / seconds,
                megabytes / cpuSeconds);

    const QByteArray piece(chunk, 'x');
    for (const qsizetype mib : {1, 2, 4, 8, 64}) {
        const qsizetype lineBytes = mib * 1024 * 1024;
        const bench::Span lineSpan;
        SseParser lineParser;
        qsizetype lineFrames = lineParser.add("data: ").size();
        qsizetype fed = 6;
        while (fed < lineBytes && !lineParser.overlong()) {
            const qsizetype size = std::min(chunk, lineBytes - fed);
            lineFrames += lineParser.add(QByteArrayView(piece).first(size)).size();
            fed += size;
        }
        if (!lineParser.overlong())
            lineFrames += lineParser.add("\n\n").size();
        std::printf("sse_parser: a %lld MiB line in 16 KiB chunks: %s after %.1f MiB, %.1f ms (thread CPU %.1f ms)\n",
                    static_cast<long long>(mib), lineParser.overlong() ? "refused" : "taken",
                    double(fed) / (1024 * 1024), lineSpan.wallMs(), lineSpan.threadMs());
        if (!lineParser.overlong() && lineFrames != 1)
            return 1;
    }
    return 0;
}
