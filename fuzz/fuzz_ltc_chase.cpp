// Any audio as incoming timecode: libltc's decoder reads bytes as 8-bit samples, and every frame it
// finds goes through the reader and the chase's rules, with the stop checked between buffers. No
// input may crash them, and the face they set is always a time of day, moving at a finite speed.
#include "timecode/ChaseFollower.h"

#include <ltc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(const tarnwick::ChaseFollower::Step& step)
{
    if (step.kind == tarnwick::ChaseFollower::Step::Kind::none) return;
    const auto& m = step.motion;
    if (!(m.seconds >= 0 && m.seconds < 86'400) || !std::isfinite(m.speed) || m.speed < 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    static LTCDecoder* decoder = ltc_decoder_create(1'920, 32);
    if (!decoder) return 0;
    ltc_decoder_queue_flush(decoder);
    tarnwick::SignalReader reader;
    tarnwick::ChaseFollower follower(data[0] % 4 * 0.5);
    std::vector<ltcsnd_sample_t> samples(data + 1, data + size);
    const double rate = 48'000;
    constexpr std::size_t block = 256;
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const std::size_t n = std::min(block, samples.size() - at);
        ltc_decoder_write(decoder, samples.data() + at, n, ltc_off_t(at));
        LTCFrameExt frame{};
        while (ltc_decoder_read(decoder, &frame) > 0) {
            SMPTETimecode t{};
            ltc_frame_to_time(&t, &frame.ltc, 0);
            const double length = double(frame.off_end - frame.off_start + 1);
            const tarnwick::Instant start{std::int64_t(double(frame.off_start) * 1e9 / rate)};
            const auto stamped = reader.read({start,
                                              {t.hours, t.mins, t.secs, t.frame},
                                              frame.ltc.dfbit != 0,
                                              frame.reverse != 0,
                                              length > 0 ? rate / length : 0});
            if (stamped) check(follower.take(*stamped));
        }
        check(follower.check(tarnwick::Instant{std::int64_t(double(at + n) * 1e9 / rate)}));
    }
    return 0;
}
