// Any bytes between two delimiters: un-framing gives a packet or nothing, and a packet framed
// and un-framed again is itself.
#include "osc/OSCStreamFraming.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace F = tarnwick::OSCStreamFraming;
    const std::span<const std::uint8_t> input(data, size);

    // The input as a packet: its frame holds END only at both ends and un-frames to the input.
    const auto frame = F::frame(input);
    if (frame.size() < 2 || frame.front() != F::end || frame.back() != F::end ||
        std::count(frame.begin(), frame.end(), F::end) != 2)
        std::abort();
    const auto back = F::packet(std::span(frame).subspan(1, frame.size() - 2));
    if (!back || !std::equal(back->begin(), back->end(), input.begin(), input.end())) std::abort();

    // The input as frame contents: a packet it gives frames back to exactly the input.
    if (std::find(input.begin(), input.end(), F::end) != input.end()) return 0;
    if (const auto packet = F::packet(input)) {
        const auto again = F::frame(*packet);
        if (!std::equal(again.begin() + 1, again.end() - 1, input.begin(), input.end())) std::abort();
    }
    return 0;
}
