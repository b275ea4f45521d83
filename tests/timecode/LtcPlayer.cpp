// tarnwick-ltc-player: a timecode source of the tests' own, as a desk or a tape machine plays one.
// It makes a PipeWire audio source node and plays libltc-encoded LTC into it, at a chosen sample
// rate, frame rate, start label and speed. Away from 1x the frames themselves are stretched or
// squeezed (a frame at 2x takes half its length), as varispeed playback does; reverse plays
// reverse-encoded frames, each frame's bits last first.
//
//   tarnwick-ltc-player [--name NODE] [--rate 24|25|29.97|30] [--speed S] [--reverse]
//                       [--start HH:MM:SS:FF] [--sample-rate 48000|44100]
//
// The code is a known function of the samples: the face time at the n-th sample of code is
// start ± speed · n / sampleRate, where start is the face time at which the starting frame begins
// (read backwards, a frame's first sample is its end, so the first frame played is the one before
// the start label). To tie samples to instants it prints, on standard output,
//
//   anchor <sample of code> <instant in ns of CLOCK_BOOTTIME>
//
// for the first sample of the first buffer, and again whenever a buffer does not start where the
// samples before it end (more than a millisecond away: the graph skipped, repeated or changed its
// driver). Each instant is when the sample is heard at the edge of the graph, as the program's own
// timecode source reckons it. Commands on standard input, one a line: "stop" makes it silent (the
// code stands), "go" plays on from where it stood. It runs until it is terminated, or its parent
// ends (a test that died leaves no player behind).
#include "PipeWireClient.h"
#include "pipewire/StreamTime.h"
#include "timecode/FrameRate.h"
#include "timecode/LtcStandard.h"
#include "timecode/Timecode.h"

#include <ltc.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <sys/prctl.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarnwick;

namespace {

std::atomic<bool> quit{false};

void onSignal(int)
{
    quit.store(true);
}

struct Options {
    std::string name = "Test LTC";
    TimecodeRate rate = TimecodeRate::fps25;
    double speed = 1;
    bool reverse = false;
    Timecode start{10, 0, 0, 0};
    int sampleRate = 48'000;
};

std::optional<TimecodeRate> rateNamed(const std::string& text)
{
    if (text == "24") return TimecodeRate::fps24;
    if (text == "25") return TimecodeRate::fps25;
    if (text == "29.97") return TimecodeRate::fps2997drop;
    if (text == "30") return TimecodeRate::fps30;
    return std::nullopt;
}

std::optional<Options> parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--reverse") {
            o.reverse = true;
        } else if (arg == "--name" && hasValue) {
            o.name = argv[++i];
        } else if (arg == "--rate" && hasValue) {
            const auto rate = rateNamed(argv[++i]);
            if (!rate) return std::nullopt;
            o.rate = *rate;
        } else if (arg == "--speed" && hasValue) {
            o.speed = std::atof(argv[++i]);
            if (!(o.speed >= 0.1 && o.speed <= 4)) return std::nullopt;
        } else if (arg == "--sample-rate" && hasValue) {
            o.sampleRate = std::atoi(argv[++i]);
            if (o.sampleRate != 48'000 && o.sampleRate != 44'100) return std::nullopt;
        } else if (arg == "--start" && hasValue) {
            Timecode t;
            if (std::sscanf(argv[++i], "%d:%d:%d%*[:;]%d", &t.hours, &t.minutes, &t.seconds, &t.frames) != 4)
                return std::nullopt;
            o.start = t;
        } else {
            return std::nullopt;
        }
    }
    if (!frameOfTimecode(o.start, o.rate)) return std::nullopt;
    return o;
}

// The frames, encoded one after another as the stream asks for samples. Data thread only, apart
// from the commands and the anchors, which cross under the mutex (a test program: a lock here is
// fine).
class Player {
public:
    explicit Player(const Options& o) : o_(o)
    {
        encoder_ = ltc_encoder_create(o.sampleRate, framesPerSecond(o.rate), ltcStandardOf(o.rate), 0);
        // Room for one frame at the slowest speed, and some.
        ltc_encoder_set_buffersize(encoder_, o.sampleRate, framesPerSecond(o.rate) * o.speed / 2);
        ltc_encoder_set_volume(encoder_, -6);
        const std::int64_t first = *frameOfTimecode(o.start, o.rate);
        next_ = o.reverse ? first - 1 : first;
    }
    ~Player() { ltc_encoder_free(encoder_); }

    // The samples from `heard` on.
    void fill(float* out, std::size_t count, std::int64_t heard)
    {
        {
            std::lock_guard lock(mutex_);
            playing_ = wantPlaying_;
        }
        if (!playing_) {
            std::fill_n(out, count, 0.0f);
            expected_ = 0; // the code stands: the next sample of code starts a new anchor
            return;
        }
        const std::int64_t ns = 1'000'000'000LL;
        if (expected_ == 0 || std::llabs(heard - expected_) > 1'000'000) {
            std::lock_guard lock(mutex_);
            anchors_.push_back({codeSample_, heard});
        } else {
            heard = expected_;
        }
        expected_ = heard + std::int64_t(count) * ns / o_.sampleRate;
        // Exact over a long run: the rounding of each buffer's length is carried.
        remainderNs_ += std::int64_t(count) * ns % o_.sampleRate;
        expected_ += remainderNs_ / o_.sampleRate;
        remainderNs_ %= o_.sampleRate;
        for (std::size_t i = 0; i < count; ++i) {
            if (pendingAt_ >= pending_.size()) encodeFrame();
            out[i] = (float(pending_[pendingAt_++]) - 128.0f) / 127.0f;
        }
        codeSample_ += std::int64_t(count);
    }

    void command(const std::string& line)
    {
        std::lock_guard lock(mutex_);
        if (line == "stop") wantPlaying_ = false;
        if (line == "go") wantPlaying_ = true;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> takeAnchors()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::int64_t, std::int64_t>> out(anchors_.begin(), anchors_.end());
        anchors_.clear();
        return out;
    }

private:
    void encodeFrame()
    {
        const std::int64_t day = framesPerDay(o_.rate);
        const Timecode label = timecodeOfFrame(((next_ % day) + day) % day, o_.rate);
        SMPTETimecode t = ltcTimecodeOf(label);
        ltc_encoder_set_timecode(encoder_, &t);
        // libltc's speed is a slowdown, negative for bits encoded last first; the fraction of a
        // sample left over by each bit is carried into the next, so frames stay on their times.
        const double slowdown = 1 / o_.speed;
        for (int i = 0; i < 10; ++i)
            ltc_encoder_encode_byte(encoder_, o_.reverse ? 9 - i : i, o_.reverse ? -slowdown : slowdown);
        ltcsnd_sample_t* buffer = nullptr;
        const int n = ltc_encoder_get_bufferptr(encoder_, &buffer, 1);
        pending_.assign(buffer, buffer + std::max(n, 0));
        pendingAt_ = 0;
        next_ += o_.reverse ? -1 : 1;
    }

    Options o_;
    LTCEncoder* encoder_ = nullptr;
    std::int64_t next_ = 0;
    std::vector<ltcsnd_sample_t> pending_;
    std::size_t pendingAt_ = 0;
    std::int64_t codeSample_ = 0;
    std::int64_t expected_ = 0;
    std::int64_t remainderNs_ = 0;
    bool playing_ = true;

    std::mutex mutex_;
    bool wantPlaying_ = true;
    std::deque<std::pair<std::int64_t, std::int64_t>> anchors_;
};

struct Stream {
    pw_stream* stream = nullptr;
    spa_hook hook{};
    Player* player = nullptr;
    int sampleRate = 0;

    static void process(void* data)
    {
        auto* self = static_cast<Stream*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
        if (!buffer) return;
        spa_buffer* sb = buffer->buffer;
        if (sb->n_datas >= 1 && sb->datas[0].data && sb->datas[0].chunk) {
            spa_data& d = sb->datas[0];
            std::uint64_t count = d.maxsize / sizeof(float);
            if (buffer->requested > 0) count = std::min<std::uint64_t>(count, buffer->requested);
            const StreamTime time = StreamTime::of(self->stream);
            const std::int64_t heard =
                time.cycle + time.delay + std::int64_t(time.buffered) * 1'000'000'000LL / self->sampleRate;
            self->player->fill(static_cast<float*>(d.data), count, heard);
            d.chunk->offset = 0;
            d.chunk->stride = sizeof(float);
            d.chunk->size = std::uint32_t(count * sizeof(float));
        }
        pw_stream_queue_buffer(self->stream, buffer);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: tarnwick-ltc-player [--name NODE] [--rate 24|25|29.97|30] [--speed S] "
                             "[--reverse] [--start HH:MM:SS:FF] [--sample-rate 48000|44100]\n");
        return 2;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1) return 1; // the parent ended before the line above

    Player player(*options);
    test::PipeWireClient client("ltc-player");
    if (!client.isConnected()) {
        std::fprintf(stderr, "tarnwick-ltc-player: no PipeWire daemon\n");
        return 1;
    }
    Stream s;
    s.player = &player;
    s.sampleRate = options->sampleRate;
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = &Stream::process;
        return e;
    }();

    client.lock();
    const char* name = options->name.c_str();
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_CLASS, "Audio/Source", PW_KEY_MEDIA_TYPE, "Audio",
                          PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_NAME,
                          name, PW_KEY_NODE_DESCRIPTION, name, PW_KEY_MEDIA_NAME, name, nullptr);
    s.stream = pw_stream_new(client.core(), name, props);
    pw_stream_add_listener(s.stream, &s.hook, &events, &s);
    uint8_t storage[512];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof storage);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.channels = 1;
    info.rate = uint32_t(options->sampleRate);
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    const int connected = pw_stream_connect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1);
    client.unlock();
    if (connected < 0) {
        std::fprintf(stderr, "tarnwick-ltc-player: the daemon refused the stream: %s\n",
                     std::strerror(-connected));
        return 1;
    }

    // Commands from standard input, while it lasts (none at all from /dev/null).
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line))
            player.command(line);
    });
    reader.detach();

    while (!quit.load()) {
        for (const auto& [sample, ns] : player.takeAnchors())
            std::printf("anchor %lld %lld\n", static_cast<long long>(sample), static_cast<long long>(ns));
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    client.lock();
    pw_stream_disconnect(s.stream);
    pw_stream_destroy(s.stream);
    client.unlock();
    return 0;
}
