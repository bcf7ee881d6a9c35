// Feeds arbitrary bytes to the SIP message parser and to the parsers of the values the user agent reads
// (name-addr, URIs, Via, CSeq, digest challenges, Replaces). Malformed input must be rejected without a
// crash; a message that parses must write out into something that parses again the same way, and the
// answer to a request that does not parse but can be answered must parse.

#include "features/phone/sip/digest.h"
#include "features/phone/sip/message.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vq::sip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto message = Message::parse(bytes);

    // The value parsers on the raw text as well.
    const QString text = QString::fromUtf8(bytes.first(qMin<qsizetype>(bytes.size(), 4096)));
    (void)Uri::parse(text);
    (void)NameAddr::parse(text);
    (void)Via::parse(text);
    (void)CSeq::parse(text);
    (void)DigestChallenge::parse(text);
    (void)text::unescape(text);

    if (!message) {
        if (const auto unreadable = unreadableRequest(bytes)) {
            Message answer = Message::response(unreadable->status, {});
            for (const Header &h : unreadable->request.headers())
                answer.add(h.name, h.value);
            if (!Message::parse(answer.serialize()))
                std::abort();
        }
        return 0;
    }
    for (const Header &h : message->headers()) {
        if (auto a = NameAddr::parse(h.value)) {
            const auto again = NameAddr::parse(a->toString());
            if (!again || again->toString() != a->toString())
                std::abort();
        }
        (void)DigestChallenge::parse(h.value);
    }
    const QByteArray wire = message->serialize();
    const auto reread = Message::parse(wire);
    if (!reread || reread->serialize() != wire)
        std::abort();
    return 0;
}
