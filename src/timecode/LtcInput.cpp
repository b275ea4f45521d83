/*
 * Captures audio from a named PipeWire source, feeds its first channel to libltc and hands the
 * decoded frames to another thread. Once create() has started the stream, a format callback
 * records the rate and channel count, and the process callback uses both to cut each buffer into
 * mono samples. After each buffer, drain() empties the decoder, dates the frames against that
 * buffer's first sample and puts them in a ring that take() reads. A running sample count ties the
 * decoder's offsets to clock time. The stream must stop before the decoder is freed.
 */
#include "timecode/LtcInput.h"

#include "pipewire/PipeWireStream.h"
#include "pipewire/StreamTime.h"

#include <ltc.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <ctime>

namespace tarnwick {
namespace {

// What the decoder is first told a frame's length is; it follows the signal from there.
constexpr int firstGuessSamplesPerFrame = 48'000 / 25;
// Decoded frames wait in libltc's queue only until drain() runs at the end of the same buffer, so
// this has to cover the frames that one buffer can complete.
constexpr int decoderQueue = 32;
// The first channel of a buffer is handed to the decoder this many samples at a time.
constexpr std::size_t scratchSize = 1'024;

} // namespace

// The `data` each callback gets is the LtcInput that create() passes to start().
struct LtcInput::StreamEvents {
    static void paramChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<LtcInput*>(data);
        if (id != SPA_PARAM_Format) return;
        spa_audio_info_raw info{};
        int rate = 0;
        int channels = 1;
        // A cleared format, a failed parse or another sample type leaves the rate at 0, which
        // makes process() hand buffers back undecoded.
        if (param && spa_format_audio_raw_parse(param, &info) >= 0 && info.format == SPA_AUDIO_FORMAT_F32 &&
            info.rate > 0 && info.channels > 0) {
            rate = int(info.rate);
            channels = int(info.channels);
        }
        self->channelsShared_.store(channels, std::memory_order_relaxed);
        self->sampleRate_.store(rate, std::memory_order_relaxed);
    }

    // On the data thread: the buffer's first channel to the decoder, and what it decoded to the ring.
    static void process(void* data)
    {
        auto* self = static_cast<LtcInput*>(data);
        pw_stream* stream = self->stream_->handle();
        pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
        if (!buffer) return;
        const int rate = self->sampleRate_.load(std::memory_order_relaxed);
        const int channels = std::max(1, self->channelsShared_.load(std::memory_order_relaxed));
        spa_buffer* sb = buffer->buffer;
        if (rate > 0 && sb && sb->n_datas >= 1 && sb->datas[0].data && sb->datas[0].chunk) {
            const spa_data& d = sb->datas[0];
            const std::uint32_t start = std::min(d.chunk->offset, d.maxsize);
            // Clamping the offset first keeps this unsigned subtraction from wrapping, and the
            // size then ends within the mapped block.
            const std::uint32_t size = std::min(d.chunk->size, d.maxsize - start);
            const auto* samples = reinterpret_cast<const float*>(static_cast<const char*>(d.data) + start);
            // Counts whole sample groups: 8,192 bytes of stereo are 2,048 floats, so 1,024 samples
            // for the decoder.
            const std::size_t count = size / sizeof(float) / std::size_t(channels);

            // When the first sample entered the graph: the cycle's start less the delay from the
            // source, on the clock's timeline (which counts through suspend).
            const StreamTime time = StreamTime::of(stream);
            const std::int64_t entered = time.cycle - time.delay;
            // Taken before the loop below advances position_, so that the anchor pairs this
            // buffer's first sample with its instant.
            self->anchorPosition_ = self->position_;
            self->anchorNs_ = entered;

            float scratch[scratchSize];
            for (std::size_t done = 0; done < count;) {
                const std::size_t n = std::min(scratchSize, count - done);
                for (std::size_t i = 0; i < n; ++i)
                    scratch[i] = samples[(done + i) * std::size_t(channels)];
                ltc_decoder_write_float(self->decoder_, scratch, n, self->position_);
                self->position_ += std::int64_t(n);
                done += n;
            }
            self->drain(rate);
        }
        // A dequeued buffer goes back even when nothing was decoded, or the stream would run out
        // of buffers.
        pw_stream_queue_buffer(stream, buffer);
    }

    static constexpr pw_stream_events table = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.param_changed = &paramChanged;
        events.process = &process;
        return events;
    }();
};

void LtcInput::drain(int rate)
{
    LTCFrameExt decoded{};
    while (ltc_decoder_read(decoder_, &decoded) > 0) {
        SMPTETimecode t{};
        ltc_frame_to_time(&t, &decoded.ltc, 0);
        Frame f;
        f.label = {t.hours, t.mins, t.secs, t.frame};
        f.dropFrame = decoded.ltc.dfbit != 0;
        f.reverse = decoded.reverse != 0;
        // Both offsets are inclusive, hence the 1: a frame from 0 to 1,919 is 1,920 samples long.
        f.samples = double(decoded.off_end - decoded.off_start + 1);
        f.sampleRate = rate;
        // Negative when the frame began in an earlier buffer: 960 samples before the anchor at 48
        // kHz gives -20 ms, so the start lies 20 ms before anchorNs_.
        const double sinceAnchor = double(decoded.off_start - anchorPosition_) * 1e9 / rate;
        f.start = Instant{anchorNs_ + std::int64_t(sinceAnchor)};
        const std::size_t w = written_.load(std::memory_order_relaxed);
        // The counters run on and are reduced only when indexing, so their difference is the fill
        // level and all 64 slots can be used. When full, the new frame is dropped and the older
        // ones stay; the loop goes on so that the decoder's queue still empties.
        if (w - read_.load(std::memory_order_acquire) >= ringSize) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        ring_[w % ringSize] = f;
        // Release publishes the slot written just above; take() loads the counter with acquire
        // before it copies the frame.
        written_.store(w + 1, std::memory_order_release);
    }
}

LtcInput::LtcInput() = default;

std::unique_ptr<LtcInput> LtcInput::create(const std::string& sourceName, const TimeSource& time,
                                           Failure* failure)
{
    auto fail = [&](Failure why) {
        if (failure) *failure = why;
        return nullptr;
    };
    std::unique_ptr<LtcInput> input(new LtcInput());
    // Stream object and decoder both exist before start(), because process() uses both as soon as
    // the graph runs.
    input->stream_ = std::make_unique<PipeWireStream>(time);
    input->decoder_ = ltc_decoder_create(firstGuessSamplesPerFrame, decoderQueue);
    if (!input->decoder_) return fail(Failure::refused);

    // As a recording program asks for a source: by name, and never linked elsewhere when it goes.
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production",
        PW_KEY_NODE_NAME, "Tarnwick LTC In", PW_KEY_NODE_DESCRIPTION, "Tarnwick LTC In", PW_KEY_TARGET_OBJECT,
        sourceName.c_str(), PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    // 32-bit float at the source's own rate and channels: the first channel is the code.
    uint8_t storage[512];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof storage);
    spa_audio_info_raw info{};
    // Rate and channels stay 0, which leaves them out of the offered format, so paramChanged()
    // learns them from what is agreed.
    info.format = SPA_AUDIO_FORMAT_F32;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    const auto flags =
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_DONT_RECONNECT | PW_STREAM_FLAG_RT_PROCESS);
    // On failure the unique_ptr destroys the input on return, which stops the stream and frees the
    // decoder.
    if (const auto why = input->stream_->start("Tarnwick LTC In", props, StreamEvents::table, input.get(),
                                               flags, params, PW_DIRECTION_INPUT))
        return fail(*why);
    return input;
}

LtcInput::~LtcInput()
{
    // Before the decoder goes: the data thread may be decoding.
    stop();
    if (decoder_) ltc_decoder_free(decoder_);
}

void LtcInput::stop()
{
    if (stream_) stream_->stop();
}

std::optional<LtcInput::Frame> LtcInput::take()
{
    const std::size_t r = read_.load(std::memory_order_relaxed);
    if (r == written_.load(std::memory_order_acquire)) return std::nullopt;
    const Frame f = ring_[r % ringSize];
    // Advanced only after the copy, since this lets drain() overwrite the slot.
    read_.store(r + 1, std::memory_order_release);
    return f;
}

bool LtcInput::isReady() const
{
    return stream_->isReady();
}

bool LtcInput::failedToStart() const
{
    return stream_->failedToStart();
}

bool LtcInput::isBroken() const
{
    return stream_->isBroken();
}

bool LtcInput::isStreaming() const
{
    return stream_->hasClients();
}

} // namespace tarnwick
