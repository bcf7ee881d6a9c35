#pragma once
// The frame a later launch hands to the running instance: the byte count of the payload (32 bits, big
// endian), then each argument of the launch in UTF-8 followed by a NUL (which no argument can hold).
// A payload above 64 KiB is not a launch's arguments, and a frame that is not complete within 2 s is
// dropped, so a stray client can neither exhaust memory nor hold the channel.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq::runner {

inline constexpr std::uint32_t kMaxHandOverBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds kHandOverTimeout{2000};

// The frame of these arguments, or an empty text when they do not fit into one.
std::string encodeHandOver(const std::vector<std::string> &arguments);

// Reads one frame from bytes as they arrive.
class HandOverReader {
public:
    enum class Status { NeedMore, Complete, TooLarge };

    // Takes the next bytes; bytes past the end of the frame are ignored.
    Status feed(const char *data, std::size_t size);
    Status status() const { return m_status; }
    // The arguments of a complete frame.
    std::vector<std::string> arguments() const;

private:
    std::string m_bytes;
    Status m_status = Status::NeedMore;
};

} // namespace vq::runner
