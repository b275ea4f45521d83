/*
 * Records a mono float stream from PipeWire into one growing sample array, with a list of chunks
 * that ties array positions to instants. PipeWire's callbacks fill both under `mutex_`, and the
 * reading methods take the same mutex, so a decode sees a recording that stands still. `linkTo`
 * has to come first for samples to arrive, while `clear` empties the recording and leaves the
 * stream running. Decoding and the search for silence work on sample indices and turn them into
 * instants through the chunk list.
 */
#include "LtcRecorder.h"

#include <ltc.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <thread>

namespace tarnwick::test {

namespace {
std::int64_t clockNs(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
} // namespace

// The listener keeps pointers to both members, so they must stay alive and in place for as long as
// the stream exists.
struct LtcRecorder::Hooks {
    spa_hook streamHook{};
    pw_stream_events streamEvents{};

    static void paramChanged(void* data, uint32_t id, const spa_pod* param)
    {
        // A format that is cleared arrives as a null param; the last agreed rate then stays.
        if (id != SPA_PARAM_Format || !param) return;
        auto* self = static_cast<LtcRecorder*>(data);
        spa_audio_info_raw info{};
        if (spa_format_audio_raw_parse(param, &info) < 0) return;
        std::lock_guard lock(self->mutex_);
        self->rate_ = int(info.rate);
    }
    static void process(void* data)
    {
        auto* self = static_cast<LtcRecorder*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_);
        if (!buffer) return;
        pw_time time{};
        pw_stream_get_time_n(self->stream_, &time, sizeof time);
        // PipeWire stamps `time.now` on the monotonic clock, so adding this difference moves it to
        // boot time, which also counts time spent suspended.
        const std::int64_t offset = clockNs(CLOCK_BOOTTIME) - clockNs(CLOCK_MONOTONIC);
        spa_buffer* sb = buffer->buffer;
        if (sb->n_datas >= 1 && sb->datas[0].data && sb->datas[0].chunk) {
            const spa_data& d = sb->datas[0];
            // Clamping the offset first keeps `maxsize - start` from wrapping below zero.
            const uint32_t start = std::min(d.chunk->offset, d.maxsize);
            const uint32_t size = std::min(d.chunk->size, d.maxsize - start);
            const auto* samples = reinterpret_cast<const float*>(static_cast<const char*>(d.data) + start);
            // The cycle's time: when the source made these samples for the graph.
            std::int64_t when = time.now;
            // The delay is in ticks of `time.rate`: 1,024 ticks of 1/48,000 s take 21,333,333 ns
            // off. A zero denominator means no rate is known yet.
            if (time.rate.denom > 0) when -= time.delay * 1'000'000'000LL * time.rate.num / time.rate.denom;
            std::lock_guard lock(self->mutex_);
            // Must precede the insert, so that the size is still the index of this chunk's first
            // sample.
            self->chunks_.push_back({self->samples_.size(), Instant{when + offset}});
            self->samples_.insert(self->samples_.end(), samples, samples + size / sizeof(float));
        }
        // Handed back even when nothing was copied, or the stream would run out of buffers.
        pw_stream_queue_buffer(self->stream_, buffer);
    }
};

LtcRecorder::LtcRecorder(int sampleRate) : requestedRate_(sampleRate), hooks_(std::make_unique<Hooks>()) {}

LtcRecorder::~LtcRecorder()
{
    // The stream goes before the members its callbacks use are destroyed.
    unlink();
}

std::optional<std::uint32_t> LtcRecorder::nodeNamed(const std::string& name) const
{
    return client_.nodeNamed(name);
}

// An unknown node and a missing key both give nullopt.
std::optional<std::string> LtcRecorder::property(std::uint32_t node, const std::string& key) const
{
    const auto props = client_.node(node);
    if (!props) return std::nullopt;
    const auto it = props->find(key);
    if (it == props->end()) return std::nullopt;
    return it->second;
}

bool LtcRecorder::linkTo(const std::string& sourceName)
{
    // One stream at a time: even after a failed connect `stream_` stays set, so `unlink` must come
    // before another try.
    if (!client_.isConnected() || stream_) return false;
    client_.lock();
    // As a recording program asks for a source: by name, linked by the session manager, which
    // also sets up the audio ports of both ends.
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
                          "Production", PW_KEY_NODE_NAME, "tarnwick-ltc-recorder", PW_KEY_TARGET_OBJECT,
                          sourceName.c_str(), PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    stream_ = pw_stream_new(client_.core(), "tarnwick-ltc-recorder", props);
    hooks_->streamEvents.version = PW_VERSION_STREAM_EVENTS;
    hooks_->streamEvents.param_changed = &Hooks::paramChanged;
    hooks_->streamEvents.process = &Hooks::process;
    pw_stream_add_listener(stream_, &hooks_->streamHook, &hooks_->streamEvents, this);

    uint8_t storage[512];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof storage);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.channels = 1;
    info.rate = uint32_t(requestedRate_);
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    // With RT_PROCESS, `process` runs on PipeWire's data thread and not under the loop's lock,
    // which is why the samples have their own mutex.
    const auto flags =
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_DONT_RECONNECT | PW_STREAM_FLAG_RT_PROCESS);
    const bool connected = pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) >= 0;
    client_.unlock();
    return connected;
}

void LtcRecorder::unlink()
{
    client_.lock();
    if (stream_) {
        pw_stream_disconnect(stream_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
    client_.unlock();
}

std::size_t LtcRecorder::sampleCount() const
{
    std::lock_guard lock(mutex_);
    return samples_.size();
}

int LtcRecorder::sampleRate() const
{
    std::lock_guard lock(mutex_);
    return rate_;
}

// The agreed rate is kept, since a running stream need not announce its format again.
void LtcRecorder::clear()
{
    std::lock_guard lock(mutex_);
    samples_.clear();
    chunks_.clear();
}

// Finds the last chunk starting at or before the sample and counts on from there. With chunks at
// 0, 1,024 and 2,048, sample 1,500 is 476 samples into the second, 9.9 ms after its start at 48
// kHz.
Instant LtcRecorder::instantOf(std::size_t sample) const
{
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), sample,
                               [](std::size_t s, const Chunk& c) { return s < c.first; });
    if (it == chunks_.begin()) return {};
    --it;
    const double rate = rate_ > 0 ? rate_ : 48'000;
    return plusSeconds(it->start, double(sample - it->first) / rate);
}

// Compares the time between neighbouring chunk starts with the length of the samples between them.
// At 48 kHz 1,024 samples should take 21.3 ms; starts 42.7 ms apart are a gap. A boundary exactly
// at `from` is left out, as that gap lies before the range.
bool LtcRecorder::gapBetween(std::size_t from, std::size_t to) const
{
    const double rate = rate_ > 0 ? rate_ : 48'000;
    for (std::size_t i = 1; i < chunks_.size(); ++i) {
        if (chunks_[i].first <= from || chunks_[i].first > to) continue;
        const double expected = double(chunks_[i].first - chunks_[i - 1].first) / rate;
        if (std::fabs(elapsedSeconds(chunks_[i - 1].start, chunks_[i].start) - expected) > 0.002) return true;
    }
    return false;
}

std::vector<LtcRecorder::Frame> LtcRecorder::decode(double framesPerSecond) const
{
    std::lock_guard lock(mutex_);
    const double rate = rate_ > 0 ? rate_ : 48'000;
    std::vector<Frame> frames;
    // The first argument is samples per frame: 1,920 at 25 fps, 1,602 at 29.97.
    LTCDecoder* decoder = ltc_decoder_create(int(std::lround(rate / framesPerSecond)), 64);
    if (!decoder) return frames;
    std::vector<float> block;
    std::optional<std::size_t> previousFirst;
    constexpr std::size_t blockSize = 1'024;
    for (std::size_t at = 0; at < samples_.size(); at += blockSize) {
        const std::size_t n = std::min(blockSize, samples_.size() - at);
        block.assign(samples_.begin() + std::ptrdiff_t(at), samples_.begin() + std::ptrdiff_t(at + n));
        // Passing `at` as the position makes the decoder's frame offsets indices into `samples_`.
        ltc_decoder_write_float(decoder, block.data(), n, ltc_off_t(at));
        LTCFrameExt f{};
        while (ltc_decoder_read(decoder, &f)) {
            SMPTETimecode t{};
            ltc_frame_to_time(&t, &f.ltc, 0);
            Frame frame;
            frame.label = {t.hours, t.mins, t.secs, t.frame};
            frame.dropFrame = f.ltc.dfbit != 0;
            const auto first = std::size_t(std::max<ltc_off_t>(0, f.off_start));
            const auto last = std::min(samples_.size(), std::size_t(std::max<ltc_off_t>(0, f.off_end)) + 1);
            frame.start = instantOf(first);
            // A gap inside the frame garbles it; one since the frame before breaks the run.
            frame.afterGap = gapBetween(previousFirst.value_or(first), last - 1);
            // The next check starts at this frame's first sample, so a gap inside this frame marks
            // the next one too.
            previousFirst = first;
            for (std::size_t i = first; i < last; ++i)
                frame.peak = std::max(frame.peak, double(std::fabs(samples_[i])));
            frames.push_back(frame);
        }
    }
    ltc_decoder_free(decoder);
    return frames;
}

std::vector<std::pair<Instant, Instant>> LtcRecorder::silences(std::size_t minimum) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::pair<Instant, Instant>> found;
    std::size_t run = 0;
    // Runs one step past the end so that a silence lasting to the final sample is closed and
    // reported.
    for (std::size_t i = 0; i <= samples_.size(); ++i) {
        if (i < samples_.size() && samples_[i] == 0.0f) {
            ++run;
            continue;
        }
        if (run >= minimum) found.emplace_back(instantOf(i - run), instantOf(i - 1));
        run = 0;
    }
    return found;
}

} // namespace tarnwick::test
