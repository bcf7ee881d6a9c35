/*
 * Packs a launch's arguments into one length-prefixed byte string and unpacks it again.
 * encodeHandOver builds the frame in one go, while HandOverReader gathers chunks through feed
 * until the header's count is met; arguments then splits the payload at its NULs. The reader
 * checks the size limit as soon as the header is in, before it waits for the payload. Once its
 * status leaves NeedMore it stays put, so a reader serves a single frame.
 */
#include "hand_over_frame.h"

namespace vq::runner {

namespace {

constexpr std::size_t kHeaderBytes = 4;

std::uint32_t payloadSize(const std::string &bytes)
{
    std::uint32_t size = 0;
    // The unsigned cast stops bytes from 0x80 up from sign-extending over the higher bits; 00 00
    // 01 02 gives 258. The caller must already hold four bytes.
    for (std::size_t i = 0; i < kHeaderBytes; ++i)
        size = (size << 8) | static_cast<unsigned char>(bytes[i]);
    return size;
}

} // namespace

std::string encodeHandOver(const std::vector<std::string> &arguments)
{
    std::string payload;
    for (const auto &argument : arguments) {
        if (argument.find('\0') != std::string::npos)
            return {};
        payload += argument;
        payload += '\0';
    }
    if (payload.size() > kMaxHandOverBytes)
        return {};
    const auto size = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    for (int shift = 24; shift >= 0; shift -= 8)
        frame += static_cast<char>((size >> shift) & 0xFF);
    // An empty list still yields four zero bytes, so an empty result means refusal.
    return frame + payload;
}

HandOverReader::Status HandOverReader::feed(const char *data, std::size_t size)
{
    if (m_status != Status::NeedMore)
        return m_status;
    m_bytes.append(data, size);
    if (m_bytes.size() < kHeaderBytes)
        return m_status;
    const std::uint32_t expected = payloadSize(m_bytes);
    if (expected > kMaxHandOverBytes) {
        m_bytes.clear();
        return m_status = Status::TooLarge;
    }
    if (m_bytes.size() >= kHeaderBytes + expected) {
        // Bytes past the frame would otherwise be read as further arguments.
        m_bytes.resize(kHeaderBytes + expected);
        m_status = Status::Complete;
    }
    return m_status;
}

std::vector<std::string> HandOverReader::arguments() const
{
    std::vector<std::string> arguments;
    if (m_status != Status::Complete)
        return arguments;
    std::size_t start = kHeaderBytes;
    while (start < m_bytes.size()) {
        const std::size_t end = m_bytes.find('\0', start);
        if (end == std::string::npos) {
            arguments.push_back(m_bytes.substr(start));
            break;
        }
        arguments.push_back(m_bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

} // namespace vq::runner
