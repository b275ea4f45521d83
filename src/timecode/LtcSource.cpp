#include "timecode/LtcSource.h"

#include "pipewire/PipeWireStream.h"
#include "pipewire/StreamTime.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <span>

namespace tarnwick {
namespace {

// Mono 32-bit float at the preferred rate, or the other one the generator knows.
const spa_pod* buildFormat(spa_pod_builder* b, int preferred)
{
    const int other = preferred == LtcGenerator::preferredSampleRate ? LtcGenerator::otherSampleRate
                                                                     : LtcGenerator::preferredSampleRate;
    spa_pod_frame f{};
    spa_pod_builder_push_object(b, &f, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_audio), SPA_FORMAT_mediaSubtype,
                        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_AUDIO_format,
                        SPA_POD_Id(SPA_AUDIO_FORMAT_F32), SPA_FORMAT_AUDIO_rate,
                        SPA_POD_CHOICE_ENUM_Int(3, preferred, preferred, other), SPA_FORMAT_AUDIO_channels,
                        SPA_POD_Int(1), 0);
    spa_pod_builder_prop(b, SPA_FORMAT_AUDIO_position, 0);
    const uint32_t position = SPA_AUDIO_CHANNEL_MONO;
    spa_pod_builder_array(b, sizeof(uint32_t), SPA_TYPE_Id, 1, &position);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(b, &f));
}

} // namespace

// The source's own callbacks; the stream's state is its PipeWireStream's.
struct LtcSource::StreamEvents {
    static void paramChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<LtcSource*>(data);
        if (id != SPA_PARAM_Format) return;
        int rate = 0;
        spa_audio_info_raw info{};
        if (param && spa_format_audio_raw_parse(param, &info) >= 0 &&
            (info.rate == unsigned(LtcGenerator::preferredSampleRate) ||
             info.rate == unsigned(LtcGenerator::otherSampleRate)))
            rate = int(info.rate);
        self->sampleRate_.store(rate, std::memory_order_relaxed);
    }

    // On the data thread: fill the next buffer with the samples heard from its first on.
    static void process(void* data)
    {
        auto* self = static_cast<LtcSource*>(data);
        pw_stream* stream = self->stream_->handle();
        pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
        if (!buffer) return;
        spa_buffer* sb = buffer->buffer;
        if (!sb || sb->n_datas < 1 || !sb->datas[0].data || !sb->datas[0].chunk) {
            pw_stream_queue_buffer(stream, buffer);
            return;
        }
        spa_data& d = sb->datas[0];
        std::uint64_t count = d.maxsize / sizeof(float);
        if (buffer->requested > 0) count = std::min<std::uint64_t>(count, buffer->requested);

        self->shared_.tryLoad(self->current_); // keeps the last whole value if the writer is busy
        const int sampleRate = self->sampleRate_.load(std::memory_order_relaxed);

        // When this buffer's first sample will be heard: the cycle's start plus the delay to the
        // edge of the graph, plus what waits in the stream's converter.
        const StreamTime time = StreamTime::of(stream);
        std::int64_t heard = time.cycle + time.delay;
        if (time.graphRate > 0) self->graphRate_.store(time.graphRate, std::memory_order_relaxed);
        if (sampleRate > 0) heard += std::int64_t(time.buffered) * 1'000'000'000LL / sampleRate;
        // A cycle's time comes with the jitter of its wake-up; the samples themselves follow one
        // another exactly. So each buffer starts where the last one ended, pulled a sixteenth of
        // the way towards the cycle's time (which follows the driver's drift), unless the two are
        // far apart: then the graph skipped or repeated (an xrun, a new driver) and the cycle's
        // time is taken as it is.
        constexpr std::int64_t discontinuity = 5'000'000;
        if (self->expectedNext_ != 0 && sampleRate == self->expectedRate_ &&
            std::llabs(heard - self->expectedNext_) < discontinuity)
            heard = self->expectedNext_ + (heard - self->expectedNext_) / 16;
        const Instant firstSample{heard};
        self->expectedRate_ = sampleRate;
        self->expectedNext_ = sampleRate > 0 ? heard + std::int64_t(count) * 1'000'000'000LL / sampleRate : 0;

        auto* samples = static_cast<float*>(d.data);
        if (sampleRate > 0) {
            self->generator_.fill(std::span<float>(samples, count), firstSample, self->current_.course,
                                  {self->current_.rate, self->current_.level, sampleRate});
        } else {
            std::fill_n(samples, count, 0.0f);
        }
        d.chunk->offset = 0;
        d.chunk->stride = sizeof(float);
        d.chunk->size = std::uint32_t(count * sizeof(float));
        pw_stream_queue_buffer(stream, buffer);
        self->cycles_.fetch_add(1, std::memory_order_relaxed);
        self->framesBegun_.store(self->generator_.framesBegun(), std::memory_order_relaxed);
    }

    static constexpr pw_stream_events table = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.param_changed = &paramChanged;
        events.process = &process;
        return events;
    }();
};

LtcSource::LtcSource(const TimeSource& time) : stream_(std::make_unique<PipeWireStream>(time)) {}

std::unique_ptr<LtcSource> LtcSource::create(const Settings& settings, const TimeSource& time,
                                             Failure* failure)
{
    auto fail = [&](Failure why) {
        if (failure) *failure = why;
        return nullptr;
    };
    std::unique_ptr<LtcSource> source(new LtcSource(time));
    // A generator that could not be made would only ever send silence: no node for it.
    if (!source->generator_.isValid()) return fail(Failure::refused);
    source->preferredSampleRate_ = settings.preferredSampleRate == LtcGenerator::otherSampleRate
                                       ? LtcGenerator::otherSampleRate
                                       : LtcGenerator::preferredSampleRate;
    source->current_.rate = settings.rate;
    source->current_.level = settings.level;
    source->shared_.store(source->current_);

    // A source other programs record from, as they would a microphone; nothing links it anywhere
    // by itself (it never plays on the speakers).
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_CLASS, "Audio/Source", PW_KEY_MEDIA_TYPE, "Audio",
                          PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_NAME,
                          nodeName, PW_KEY_NODE_DESCRIPTION, nodeName, PW_KEY_MEDIA_NAME, nodeName, nullptr);
    uint8_t storage[512];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof storage);
    const spa_pod* params[1] = {buildFormat(&b, source->preferredSampleRate_)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    if (const auto why =
            source->stream_->start(nodeName, props, StreamEvents::table, source.get(), flags, params))
        return fail(*why);
    return source;
}

LtcSource::~LtcSource()
{
    // Before the generator and the shared value go: the data thread may be filling a buffer.
    stop();
}

void LtcSource::stop()
{
    stream_->stop();
}

void LtcSource::publish(const ClockCourse& course, TimecodeRate rate, double level)
{
    shared_.store(Shared{course, rate, level});
}

bool LtcSource::isStopped() const
{
    return stream_->isStopped();
}

bool LtcSource::isBroken() const
{
    return stream_->isBroken();
}

bool LtcSource::isReady() const
{
    return stream_->isReady();
}

bool LtcSource::failedToStart() const
{
    return stream_->failedToStart();
}

bool LtcSource::hasClients() const
{
    return stream_->hasClients();
}

std::uint32_t LtcSource::nodeId() const
{
    return stream_->nodeId();
}

} // namespace tarnwick
