#pragma once
// Direction of an audio line as written in SDP.

namespace vq::media {

enum class MediaDirection { SendRecv, SendOnly, RecvOnly, Inactive };

} // namespace vq::media
