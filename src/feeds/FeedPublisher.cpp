#include "feeds/FeedPublisher.h"

#include "clock/TimeSource.h"
#include "feeds/FrameCopy.h"
#include "feeds/StillImage.h"
#include "pipewire/PipeWireStream.h"

#include <QObject>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tarnwick {

namespace {

// Large enough for any picture the program accepts (4096 on the longest side) and any feed.
constexpr int maxSide = 16384;
// How many frame buffers the source offers, as a range for the receivers to pick from: three
// keep a slow receiver at full rate (two halve it, one stalls it); GStreamer's pipewiresrc
// insists on eight or more and must get them, or the link fails and it waits for ever; more
// than eight only holds more stale frames (and 4 MiB each for the face).
constexpr int preferredBuffers = 3;
constexpr int fewestBuffers = 2;
constexpr int mostBuffers = 8;
// The rate announced to receivers. Frames come when the clock changes (a view feed watched by
// anyone gets one every 33 ms pass; the still once a second), but camera code in browsers and
// call programs reads this field alone and takes 0/1 as "no frames at all".
constexpr int announcedRate = 30;
// A cycle this source started and never heard the end of (a receiver that died in the middle of
// it, under a daemon that then forgot the cycle) holds back the next frame at most this long, so
// a feed cannot stop for it. A cycle that runs ends within a turn or two of the event loop.
constexpr double lostCycleSeconds = 1.0;

// BGRA only: offering RGBA too makes receivers pick it and swap the bytes themselves.
const spa_pod* buildFormat(spa_pod_builder* b, int width, int height)
{
    spa_pod_frame f{};
    spa_pod_builder_push_object(b, &f, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_prop(b, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(b, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(b, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(b, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_id(b, SPA_VIDEO_FORMAT_BGRA);
    spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_size, 0);
    spa_pod_builder_rectangle(b, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_framerate, 0);
    spa_pod_builder_fraction(b, announcedRate, 1);
    spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_maxFramerate, 0);
    spa_pod_builder_fraction(b, announcedRate, 1);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(b, &f));
}

const spa_pod* buildBuffers(spa_pod_builder* b, int width, int height)
{
    const int stride = width * 4;
    spa_pod_frame f{};
    spa_pod_builder_push_object(b, &f, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_frame range{};
    spa_pod_builder_prop(b, SPA_PARAM_BUFFERS_buffers, 0);
    spa_pod_builder_push_choice(b, &range, SPA_CHOICE_Range, 0);
    spa_pod_builder_int(b, preferredBuffers);
    spa_pod_builder_int(b, fewestBuffers);
    spa_pod_builder_int(b, mostBuffers);
    spa_pod_builder_pop(b, &range);
    spa_pod_builder_prop(b, SPA_PARAM_BUFFERS_blocks, 0);
    spa_pod_builder_int(b, 1);
    spa_pod_builder_prop(b, SPA_PARAM_BUFFERS_size, 0);
    spa_pod_builder_int(b, stride * height);
    spa_pod_builder_prop(b, SPA_PARAM_BUFFERS_stride, 0);
    spa_pod_builder_int(b, stride);
    spa_pod_builder_prop(b, SPA_PARAM_BUFFERS_dataType, 0);
    spa_pod_builder_int(b, (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr));
    return static_cast<const spa_pod*>(spa_pod_builder_pop(b, &f));
}

const spa_pod* buildHeaderMeta(spa_pod_builder* b)
{
    spa_pod_frame f{};
    spa_pod_builder_push_object(b, &f, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta);
    spa_pod_builder_prop(b, SPA_PARAM_META_type, 0);
    spa_pod_builder_id(b, SPA_META_Header);
    spa_pod_builder_prop(b, SPA_PARAM_META_size, 0);
    spa_pod_builder_int(b, sizeof(spa_meta_header));
    return static_cast<const spa_pod*>(spa_pod_builder_pop(b, &f));
}

// A receiver's buffers are fresh shared memory: the first frame written into each would fault
// in its pages on the main loop (the face's 4 MiB is 1,024 faults, and pipewiresrc takes eight
// buffers: 25-45 ms on a virtual machine). They are faulted in on a worker thread instead, as
// the buffers arrive. MADV_POPULATE_WRITE maps the pages without writing to them, so a frame
// written meanwhile is left as it is. The buffer must stay mapped while that runs (its range
// could otherwise belong to another mapping by then): taking it away cancels the work if it
// has not begun and waits for it if it has.
class Population {
public:
    static std::shared_ptr<Population> start(void* data, std::uint32_t size)
    {
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        auto job = std::make_shared<Population>();
        job->start_ = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
        job->length_ = reinterpret_cast<std::uintptr_t>(data) + size - job->start_;
        // A thread of its own rather than Qt's global pool, which Qt's own picture work waits on.
        std::thread([job] { job->run(); }).detach();
        return job;
    }
    // Before the buffer is unmapped.
    void finish()
    {
        int expected = queued;
        if (state_.compare_exchange_strong(expected, cancelled)) return;
        while (expected == running) {
            state_.wait(running);
            expected = state_.load();
        }
    }

private:
    enum { queued, running, done, cancelled };
    void run()
    {
        int expected = queued;
        if (!state_.compare_exchange_strong(expected, running)) return;
        ::madvise(reinterpret_cast<void*>(start_), length_, MADV_POPULATE_WRITE);
        state_.store(done);
        state_.notify_all();
    }

    std::uintptr_t start_ = 0;
    std::size_t length_ = 0;
    std::atomic<int> state_{queued};
};

} // namespace

// What a buffer of the pool holds, so that the next frame into it copies only what changed.
struct FeedPublisher::BufferContent {
    std::uint64_t base = 0; // 0: not known
    bool flip = false;
    std::size_t count = 0;
    std::array<QRect, maxChangedRects> changed;
    std::shared_ptr<Population> population; // faulting the buffer in, if it was mapped
};

// The publisher's own callbacks; the stream's state is its PipeWireStream's.
struct FeedPublisher::StreamEvents {
    static void paramChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<FeedPublisher*>(data);
        if (id != SPA_PARAM_Format) return;
        self->formatAgreed_ = false;
        if (!param) return; // the format was cleared: the receiver left
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0 || info.format != SPA_VIDEO_FORMAT_BGRA ||
            static_cast<int>(info.size.width) != self->frameSize_.width() ||
            static_cast<int>(info.size.height) != self->frameSize_.height())
            return;
        self->formatAgreed_ = true;
        uint8_t storage[512];
        spa_pod_builder b{};
        spa_pod_builder_init(&b, storage, sizeof storage);
        const spa_pod* params[2] = {
            buildBuffers(&b, self->frameSize_.width(), self->frameSize_.height()),
            buildHeaderMeta(&b),
        };
        pw_stream_update_params(self->stream_->handle(), params, 2);
    }

    static void addBuffer(void* data, pw_buffer* buffer)
    {
        ++static_cast<FeedPublisher*>(data)->buffers_;
        buffer->user_data = new BufferContent;
        if (buffer->buffer && buffer->buffer->n_datas > 0) {
            const spa_data& d = buffer->buffer->datas[0];
            if (d.data)
                static_cast<BufferContent*>(buffer->user_data)->population =
                    Population::start(d.data, d.maxsize);
        }
    }

    static void removeBuffer(void* data, pw_buffer* buffer)
    {
        auto* self = static_cast<FeedPublisher*>(data);
        if (self->spare_ == buffer) self->spare_ = nullptr;
        if (self->waiting_ == buffer) self->waiting_ = nullptr;
        --self->buffers_;
        auto* content = static_cast<BufferContent*>(buffer->user_data);
        if (content && content->population) content->population->finish();
        delete content;
        buffer->user_data = nullptr;
    }

    // The graph ran the cycle this source started to its end: the driving stream's own part of
    // the cycle found nothing more queued. PipeWire 1.x emits this on the main loop from inside
    // that part, before it marks the cycle finished, and a cycle started from here would be taken
    // for an overrun of this one (its frame is lost); so the end is handled once PipeWire is out.
    static void triggerDone(void* data) { endCycleLater(static_cast<FeedPublisher*>(data)); }

    // The end of the cycle running now, handled on a later turn of the event loop; by then the
    // source may have started another, which must wait for its own end.
    static void endCycleLater(FeedPublisher* self)
    {
        QMetaObject::invokeMethod(
            self->deferred_.get(), [self, cycle = self->cycles_] { self->cycleDone(cycle); },
            Qt::QueuedConnection);
    }

    // A paused or suspended node runs no cycle: one still counted as running would never end. A
    // frame that waited through a pause (a receiver agreeing its format again) goes out once the
    // stream runs again.
    static void stateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        auto* self = static_cast<FeedPublisher*>(data);
        if (state != PW_STREAM_STATE_STREAMING)
            self->cycleRunning_ = false;
        else
            endCycleLater(self);
    }

    static constexpr pw_stream_events table = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = &stateChanged;
        events.param_changed = &paramChanged;
        events.add_buffer = &addBuffer;
        events.remove_buffer = &removeBuffer;
        events.trigger_done = &triggerDone;
        return events;
    }();
};

FeedPublisher::FeedPublisher(const TimeSource& time)
    : time_(time), stream_(std::make_unique<PipeWireStream>(time)), deferred_(std::make_unique<QObject>())
{
}

std::unique_ptr<FeedPublisher> FeedPublisher::create(const QString& name, QSizeF size, const TimeSource& time,
                                                     StreamFailure* failure)
{
    if (!(size.width() >= 1 && size.height() >= 1 && size.width() <= maxSide && size.height() <= maxSide)) {
        if (failure) *failure = StreamFailure::refused;
        return nullptr;
    }

    std::unique_ptr<FeedPublisher> output(new FeedPublisher(time));
    output->name_ = name;
    output->frameSize_ = QSize(static_cast<int>(size.width()), static_cast<int>(size.height()));
    output->region_ = QRectF(QPointF(0, 0), size);

    const QByteArray utf8 = name.toUtf8();
    // Camera role: programs that find video through the camera portal (browsers, call programs)
    // are shown only sources with it. Suspend on idle: a receiver killed mid-stream leaves its
    // buffers marked busy until the node suspends, so without it every later receiver would get
    // nothing.
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Source",
        PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_NODE_NAME, utf8.constData(), PW_KEY_NODE_DESCRIPTION,
        utf8.constData(), PW_KEY_MEDIA_NAME, utf8.constData(), PW_KEY_NODE_SUSPEND_ON_IDLE, "true", nullptr);
    uint8_t storage[512];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof storage);
    const spa_pod* params[1] = {buildFormat(&b, output->frameSize_.width(), output->frameSize_.height())};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS);
    if (const auto refused = output->stream_->start(utf8.constData(), props, StreamEvents::table,
                                                    output.get(), flags, params)) {
        if (failure) *failure = *refused;
        return nullptr;
    }
    // Each frame is queued and then starts its own cycle with a trigger. Until a stream has been
    // triggered once, PipeWire counts it as driven by its queue instead, so the first frame
    // would start two cycles at once; from 1.0 on the second finds the receiver still busy with
    // the first and that frame never arrives. Triggered now, before it has a receiver, the
    // stream only asks for a cycle that nobody runs.
    pw_stream_trigger_process(output->stream_->handle());
    return output;
}

FeedPublisher::~FeedPublisher()
{
    stop();
}

void FeedPublisher::stop()
{
    // A buffer kept for the next frame goes with the stream. (When the application's quit stops
    // the stream by itself it stays set, but a stopped publisher takes no buffer: see takeBuffer.)
    spare_ = nullptr;
    waiting_ = nullptr;
    cycleRunning_ = false;
    stream_->stop();
}

bool FeedPublisher::isStopped() const
{
    return stream_->isStopped();
}

bool FeedPublisher::hasClients() const
{
    return stream_->hasClients();
}

bool FeedPublisher::isBroken() const
{
    return stream_->isBroken();
}

bool FeedPublisher::isReady() const
{
    return stream_->isReady();
}

bool FeedPublisher::failedToStart() const
{
    return stream_->failedToStart();
}

std::uint32_t FeedPublisher::nodeId() const
{
    return stream_->nodeId();
}

void FeedPublisher::publish(const FrameSource& source, bool flipVertically)
{
    publishFrame(flipVertically, std::nullopt, source);
}

void FeedPublisher::publish(const StillImage& image, bool flipVertically)
{
    // Every buffer that already holds this picture needs nothing copied.
    if (stillBase_ == 0 || stillID_ != image.id) {
        stillID_ = image.id;
        stillBase_ = newFrameBase();
    }
    publishFrame(flipVertically, image.id, [&]() -> std::optional<FeedFrame> {
        if (image.frame.isNull()) return std::nullopt;
        return FeedFrame{&image.frame, stillBase_, {}};
    });
}

void FeedPublisher::publishFrame(bool flipVertically, const std::optional<QUuid>& stillID,
                                 const FrameSource& source)
{
    const Instant now = time_.now();
    if (isStopped()) return;
    // A frame left waiting by a cycle whose end never came.
    if (!cycleRunning(now)) sendWaiting(now);
    if (!pacing_.shouldSend(now, stillID, flipVertically, hasClients())) return;
    // No free buffer means the receivers still hold every earlier frame: drop this one.
    pw_buffer* buffer = takeBuffer();
    if (!buffer) return;
    const std::optional<FeedFrame> frame = source ? source() : std::nullopt;
    if (!frame || !frame->picture || frame->picture->isNull()) {
        // Nothing drawn and nothing recorded, so it is tried again. A waiting frame stays as it
        // was; any other buffer is kept for the next frame.
        if (buffer != waiting_) spare_ = buffer;
        return;
    }
    if (buffer == waiting_) waiting_ = nullptr; // overwritten now, whether or not the fill succeeds
    if (!fill(buffer, *frame, flipVertically, now)) {
        spare_ = buffer;
        return;
    }
    pacing_.recordSent(now, stillID, flipVertically);
    // A cycle started before the last one is done makes PipeWire 1.x count the last one as an
    // overrun and hand the receivers neither frame's buffer in the new cycle: the frame is lost,
    // and with it a still that is sent once and then only a second later. So the newest frame
    // waits for that end (see StreamEvents::triggerDone).
    if (cycleRunning(now)) {
        waiting_ = buffer;
        return;
    }
    send(buffer, now);
}

void FeedPublisher::send(pw_buffer* buffer, Instant now)
{
    pw_stream_queue_buffer(stream_->handle(), buffer);
    // Only a stream that drives the graph starts the cycle itself and hears its end. Driven by
    // another node, it is asked for its frame in that node's next cycle.
    cycleRunning_ = pw_stream_is_driving(stream_->handle());
    cycleStarted_ = now;
    ++cycles_;
    pw_stream_trigger_process(stream_->handle());
    ++framesSent_;
}

bool FeedPublisher::cycleRunning(Instant now) const
{
    return cycleRunning_ && elapsedSeconds(cycleStarted_, now) < lostCycleSeconds;
}

void FeedPublisher::cycleDone(std::uint64_t cycle)
{
    if (cycle != cycles_) return;
    cycleRunning_ = false;
    sendWaiting(time_.now());
}

void FeedPublisher::sendWaiting(Instant now)
{
    if (waiting_ && hasClients() && formatAgreed_) send(std::exchange(waiting_, nullptr), now);
}

pw_buffer* FeedPublisher::takeBuffer()
{
    if (!hasClients() || !formatAgreed_) return nullptr;
    // The newest frame replaces one that still waits for its cycle.
    if (waiting_) return waiting_;
    if (spare_) {
        pw_buffer* buffer = spare_;
        spare_ = nullptr;
        return buffer;
    }
    // A buffer a receiver still holds is put back at the end of the queue and the dequeue fails
    // with EBUSY, even when free buffers wait behind it; trying once per buffer finds them.
    for (int tries = 0; tries < buffers_; ++tries) {
        if (pw_buffer* buffer = pw_stream_dequeue_buffer(stream_->handle())) return buffer;
        if (errno != EBUSY) break;
    }
    return nullptr;
}

bool FeedPublisher::fill(pw_buffer* buffer, const FeedFrame& frame, bool flip, Instant now)
{
    spa_buffer* sb = buffer->buffer;
    if (!sb || sb->n_datas < 1) return false;
    spa_data& d = sb->datas[0];
    const std::size_t stride = static_cast<std::size_t>(frameSize_.width()) * 4;
    const std::size_t needed = stride * static_cast<std::size_t>(frameSize_.height());
    if (!d.data || d.maxsize < needed || !d.chunk) return false;

    auto* out = static_cast<uint8_t*>(d.data);
    const QImage& picture = *frame.picture;
    auto* held = static_cast<BufferContent*>(buffer->user_data);
    const bool exact =
        frame.base != 0 && picture.format() == QImage::Format_ARGB32 && picture.size() == frameSize_;
    if (exact && held && held->base == frame.base && held->flip == flip) {
        // The buffer holds an earlier frame of the same base: outside the changes of that frame
        // and of this one, the two are the same picture.
        copyBGRARects(picture, {held->changed.data(), held->count}, out, flip);
        copyBGRARects(picture, frame.changed, out, flip);
    } else if (!writeBGRAFrame(picture, frameSize_, out, d.maxsize, flip)) {
        return false;
    }
    if (held) {
        const bool remembered = exact && frame.changed.size() <= held->changed.size();
        held->base = remembered ? frame.base : 0;
        held->flip = flip;
        held->count = remembered ? frame.changed.size() : 0;
        if (remembered) std::copy(frame.changed.begin(), frame.changed.end(), held->changed.begin());
    }
    d.chunk->offset = 0;
    d.chunk->size = static_cast<uint32_t>(needed);
    d.chunk->stride = static_cast<int32_t>(stride);
    d.chunk->flags = 0;

    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(sb, SPA_META_Header, sizeof(spa_meta_header)))) {
        header->flags = 0;
        header->offset = 0;
        header->pts = now.nanoseconds;
        header->dts_offset = 0;
        header->seq = sequence_++;
    }
    return true;
}

} // namespace tarnwick
