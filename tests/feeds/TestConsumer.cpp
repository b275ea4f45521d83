/*
 * Runs a PipeWire capture stream that a test links by hand to one source node, and records what
 * arrives. linkTo() makes the stream, offers BGRA over a wide span of sizes and rates, waits for
 * its node and asks the daemon for the link. After that the callbacks in Hooks store the format,
 * buffer count and latest frame, which the getters copy out. client_.lock() guards the PipeWire
 * calls and mutex_ the recorded results; where both are held, client_.lock() comes first.
 */
#include "TestConsumer.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace tarnwick::test {

namespace {
// What GStreamer's pipewiresrc asks for by default (its min-buffers and the count it prefers).
constexpr int fewestBuffers = 8;
constexpr int preferredBuffers = 16;
} // namespace

// A nested friend, so the static callbacks can reach the private members through the data pointer,
// which is the TestConsumer itself. PipeWire keeps pointers to both fields, so this object must
// outlive the stream.
struct TestConsumer::Hooks {
    spa_hook streamHook{};
    pw_stream_events streamEvents{};

    static void stateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        auto* self = static_cast<TestConsumer*>(data);
        std::lock_guard lock(self->mutex_);
        self->state_ = state;
    }
    static void paramChanged(void* data, uint32_t id, const spa_pod* param)
    {
        // A null param reports a cleared format; it is ignored, so format() goes on giving the
        // last one agreed until unlink().
        if (id != SPA_PARAM_Format || !param) return;
        auto* self = static_cast<TestConsumer*>(data);
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        Format f;
        f.videoFormat = info.format;
        f.size = QSize(static_cast<int>(info.size.width), static_cast<int>(info.size.height));
        f.framerateNum = static_cast<int>(info.framerate.num);
        f.framerateDenom = static_cast<int>(info.framerate.denom);
        f.maxFramerateNum = static_cast<int>(info.max_framerate.num);
        f.maxFramerateDenom = static_cast<int>(info.max_framerate.denom);
        {
            // The lock ends with this block, before pw_stream_update_params(), because a callback
            // run from inside that call would block on a mutex its own thread already holds.
            std::lock_guard lock(self->mutex_);
            self->format_ = f;
        }
        // Buffers as GStreamer's pipewiresrc asks for them (8 or more, 16 preferred), so that a
        // source offering what stock receivers cannot take fails here too; and the header, to
        // see the source's frame numbers.
        uint8_t storage[512];
        spa_pod_builder b{};
        spa_pod_builder_init(&b, storage, sizeof storage);
        spa_pod_frame frame{}, range{};
        spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
        spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_buffers, 0);
        // A range lists its default first, then its minimum and maximum: 16, 8, INT32_MAX. A
        // source offering at most 4 buffers shares no value with it, so negotiation fails.
        spa_pod_builder_push_choice(&b, &range, SPA_CHOICE_Range, 0);
        spa_pod_builder_int(&b, preferredBuffers);
        spa_pod_builder_int(&b, fewestBuffers);
        spa_pod_builder_int(&b, INT32_MAX);
        spa_pod_builder_pop(&b, &range);
        const auto* buffers = static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &frame));
        spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta);
        spa_pod_builder_prop(&b, SPA_PARAM_META_type, 0);
        spa_pod_builder_id(&b, SPA_META_Header);
        spa_pod_builder_prop(&b, SPA_PARAM_META_size, 0);
        spa_pod_builder_int(&b, sizeof(spa_meta_header));
        const auto* header = static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &frame));
        const spa_pod* params[2] = {buffers, header};
        pw_stream_update_params(self->stream_, params, 2);
    }
    static void addBuffer(void* data, pw_buffer*)
    {
        auto* self = static_cast<TestConsumer*>(data);
        std::lock_guard lock(self->mutex_);
        self->bufferCount_ = self->bufferCount_.value_or(0) + 1;
    }
    static void removeBuffer(void* data, pw_buffer* buffer)
    {
        auto* self = static_cast<TestConsumer*>(data);
        std::lock_guard lock(self->mutex_);
        self->bufferCount_ = self->bufferCount_.value_or(1) - 1;
        // A buffer the stream takes back must leave the held list too, or releaseBuffers() would
        // queue a dangling pointer.
        std::erase(self->held_, buffer);
    }
    static void process(void* data)
    {
        auto* self = static_cast<TestConsumer*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_);
        if (!buffer) return;
        spa_buffer* sb = buffer->buffer;
        if (sb->n_datas >= 1 && sb->datas[0].data && sb->datas[0].chunk) {
            const spa_data& d = sb->datas[0];
            // Clamps the chunk to the mapped memory, offset first so that the subtraction cannot
            // wrap: with maxsize 4096, offset 4000 and size 200, 96 bytes are read.
            const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
            const uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
            Frame frame;
            frame.stride = d.chunk->stride;
            // A deep copy, since the source may overwrite the memory once the buffer is queued
            // again.
            frame.bytes = QByteArray(static_cast<const char*>(d.data) + offset, static_cast<qsizetype>(size));
            if (auto* header = static_cast<spa_meta_header*>(
                    spa_buffer_find_meta_data(sb, SPA_META_Header, sizeof(spa_meta_header))))
                frame.sequence = header->seq;
            std::lock_guard lock(self->mutex_);
            if (self->format_) frame.size = self->format_->size;
            self->last_ = std::move(frame);
            ++self->frames_;
            // A held frame is still copied and counted; only the hand-back is skipped, so the
            // source has one buffer fewer to fill.
            if (self->holding_) {
                self->held_.push_back(buffer);
                return;
            }
        }
        pw_stream_queue_buffer(self->stream_, buffer);
    }
};

TestConsumer::TestConsumer() : hooks_(std::make_unique<Hooks>()) {}

TestConsumer::~TestConsumer()
{
    // The stream has to go before the members are destroyed, as its callbacks use mutex_ and the
    // recorded results.
    unlink();
}

std::optional<std::map<std::string, std::string>> TestConsumer::node(std::uint32_t id) const
{
    return client_.node(id);
}

int TestConsumer::nodesNamed(const std::string& name) const
{
    return client_.nodesNamed(name);
}

std::optional<std::uint32_t> TestConsumer::nodeNamed(const std::string& name) const
{
    return client_.nodeNamed(name);
}

bool TestConsumer::linkTo(std::uint32_t sourceNode)
{
    // A stream left by an earlier call, even one that failed after making it, blocks a new attempt
    // until unlink() clears it.
    if (!client_.isConnected() || stream_) return false;
    client_.lock();
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
                          "Camera", PW_KEY_NODE_NAME, "tarnwick-test-consumer", nullptr);
    stream_ = pw_stream_new(client_.core(), "tarnwick-test-consumer", props);
    hooks_->streamEvents.version = PW_VERSION_STREAM_EVENTS;
    hooks_->streamEvents.state_changed = &Hooks::stateChanged;
    hooks_->streamEvents.param_changed = &Hooks::paramChanged;
    hooks_->streamEvents.process = &Hooks::process;
    hooks_->streamEvents.add_buffer = &Hooks::addBuffer;
    hooks_->streamEvents.remove_buffer = &Hooks::removeBuffer;
    pw_stream_add_listener(stream_, &hooks_->streamHook, &hooks_->streamEvents, this);

    uint8_t storage[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof storage);
    spa_pod_frame f{}, choice{};
    spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_prop(&b, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(&b, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(&b, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(&b, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_id(&b, SPA_VIDEO_FORMAT_BGRA);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_size, 0);
    // Default 320x240, then the smallest and largest accepted size. The frame rate below is built
    // alike, with 0/1, a variable rate, as both default and minimum.
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_rectangle(&b, 320, 240);
    spa_pod_builder_rectangle(&b, 1, 1);
    spa_pod_builder_rectangle(&b, 16384, 16384);
    spa_pod_builder_pop(&b, &choice);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_framerate, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_fraction(&b, 0, 1);
    spa_pod_builder_fraction(&b, 0, 1);
    spa_pod_builder_fraction(&b, 1000, 1);
    spa_pod_builder_pop(&b, &choice);
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &f))};
    // Without PW_STREAM_FLAG_MAP_BUFFERS the data pointers that process() reads could be null, and
    // its frames would go uncounted.
    const auto flags =
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_DONT_RECONNECT);
    const bool connected = pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) >= 0;
    client_.unlock();
    if (!connected) return false;

    // The input node must exist before it can be linked.
    std::uint32_t inputNode = SPA_ID_INVALID;
    // Looks up to 400 times, 5 ms apart, so it sleeps for about two seconds at most. The lock is
    // dropped between looks so that the loop can run and bring the stream to PAUSED, where its
    // node id is known.
    for (int i = 0; i < 400 && inputNode == SPA_ID_INVALID; ++i) {
        client_.lock();
        if (pw_stream_get_state(stream_, nullptr) == PW_STREAM_STATE_PAUSED)
            inputNode = pw_stream_get_node_id(stream_);
        client_.unlock();
        if (inputNode == SPA_ID_INVALID) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (inputNode == SPA_ID_INVALID) return false;

    client_.lock();
    const std::string output = std::to_string(sourceNode);
    const std::string input = std::to_string(inputNode);
    pw_properties* linkProps =
        pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, output.c_str(), PW_KEY_LINK_INPUT_NODE, input.c_str(),
                          PW_KEY_OBJECT_LINGER, "false", nullptr);
    link_ = static_cast<pw_proxy*>(pw_core_create_object(
        client_.core(), "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &linkProps->dict, 0));
    pw_properties_free(linkProps);
    client_.unlock();
    // A proxy only shows that the request was sent; the daemon makes the link later, so a set
    // format() is the sign that it works.
    return link_ != nullptr;
}

void TestConsumer::holdBuffers(bool hold)
{
    std::lock_guard lock(mutex_);
    holding_ = hold;
}

void TestConsumer::releaseBuffers()
{
    // Held through the whole hand-back so that removeBuffer() cannot drop a buffer between the
    // swap and its queueing. mutex_ is let go before PipeWire is called.
    client_.lock();
    std::vector<pw_buffer*> release;
    {
        std::lock_guard lock(mutex_);
        release.swap(held_);
    }
    for (pw_buffer* buffer : release)
        if (stream_) pw_stream_queue_buffer(stream_, buffer);
    client_.unlock();
}

int TestConsumer::buffersHeld() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(held_.size());
}

std::optional<int> TestConsumer::bufferCount() const
{
    std::lock_guard lock(mutex_);
    return bufferCount_;
}

void TestConsumer::unlink()
{
    client_.lock();
    if (link_) {
        pw_proxy_destroy(link_);
        link_ = nullptr;
    }
    if (stream_) {
        pw_stream_disconnect(stream_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
    client_.unlock();
    // Taken only now: destroying the stream can call removeBuffer(), which locks mutex_ itself.
    // frames_ and last_ are left alone, so frameCount() runs on across a second linkTo().
    std::lock_guard lock(mutex_);
    format_.reset();
    held_.clear(); // gone with the stream
    holding_ = false;
    bufferCount_.reset();
}

std::optional<TestConsumer::Format> TestConsumer::format() const
{
    std::lock_guard lock(mutex_);
    return format_;
}

int TestConsumer::frameCount() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

std::optional<TestConsumer::Frame> TestConsumer::lastFrame() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

} // namespace tarnwick::test
