/*
 * Walks the stream as a machine with two states: skipping the payload bytes counted in
 * payloadLeft_, or collecting a frame head in head_. Both counts live in the object, so a head or
 * payload split between two calls resumes where it stopped. A completed head is judged at once and
 * sets either the fault or the next payload count.
 */
#include "web/ClientFrameScanner.h"

#include <algorithm>

namespace tarnwick::web {
namespace {

// The bytes of a frame's head once its first two are known: the length's extension and the mask.
std::size_t headLength(std::uint8_t second)
{
    const std::uint8_t length = second & 0x7f;
    const std::size_t extension = length == 126 ? 2 : length == 127 ? 8 : 0;
    return 2 + extension + ((second & 0x80) ? 4 : 0);
}

} // namespace

ClientFrameScan ClientFrameScanner::feed(std::span<const std::uint8_t> bytes)
{
    ClientFrameScan scan;
    std::size_t at = 0;
    while (!fault_ && at < bytes.size()) {
        if (payloadLeft_ > 0) {
            const std::uint64_t skip = std::min<std::uint64_t>(payloadLeft_, bytes.size() - at);
            payloadLeft_ -= skip;
            at += std::size_t(skip);
            continue;
        }
        head_[headHave_++] = bytes[at++];
        // The second byte fixes the head's size: a masked frame with length code 126 needs 2 + 2 +
        // 4 = 8 bytes, and code 127 needs 14, which fills head_.
        if (headHave_ < 2 || headHave_ < headLength(head_[1])) continue;

        const bool final = head_[0] & 0x80;
        const bool control = head_[0] & 0x08;
        const std::uint8_t length7 = head_[1] & 0x7f;
        std::uint64_t length = length7;
        if (length7 == 126) {
            length = (std::uint64_t(head_[2]) << 8) | head_[3];
        } else if (length7 == 127) {
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | head_[i];
        }
        headHave_ = 0;
        ++scan.frames;
        if (!(head_[1] & 0x80))
            fault_ = ClientFrameFault::unmasked;
        else if (length >> 63)
            fault_ = ClientFrameFault::badLength;
        else if (control && (length > 125 || !final))
            fault_ = ClientFrameFault::badControl;
        else
            payloadLeft_ = length;
    }
    scan.fault = fault_;
    return scan;
}

} // namespace tarnwick::web
