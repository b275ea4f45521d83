#pragma once
// One named video feed offered to other programs on this machine, as a PipeWire video source
// node. Frames are 8-bit BGRA with straight alpha at a fixed size. The feed loop offers a frame
// on every pass; the publisher decides whether it is worth sending (see FramePacing), renders
// it only then, and never has more than one frame waiting for a free buffer: when every buffer
// is still held by the receivers, the frame is dropped rather than queued. A frame that comes
// while the graph still runs the cycle of the one before waits until that cycle is done (the
// newest frame replaces a waiting one); see publishFrame. The stream's life (connecting,
// readiness, a daemon that goes away, withdrawing) is a PipeWireStream's.
#include "clock/Instant.h"
#include "feeds/FeedFrame.h"
#include "feeds/FramePacing.h"

#include "pipewire/StreamFailure.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct pw_buffer;
class QObject;

namespace tarnwick {

class PipeWireStream;
class TimeSource;
struct StillImage;

class FeedPublisher {
public:
    // Produces one frame with what is known about its changes (see FeedFrame), or nothing when
    // there is none to send. Called only for frames that go out. A picture of another size than
    // the feed is centred on a transparent frame.
    using FrameSource = std::function<std::optional<FeedFrame>()>;

    // Announces a source named `name` with frames of `size` (truncated to whole pixels), without
    // waiting for the daemon's answer: the source is ready a few milliseconds later (isReady()),
    // or counts as not started once PipeWireStream::readyWait went by without it
    // (failedToStart()). Nothing when there is no daemon to connect to or the size is unusable,
    // with the reason in `failure` when given (an unusable size counts as refused).
    // `time` paces and stamps the frames and times that wait; it outlives the publisher.
    static std::unique_ptr<FeedPublisher> create(const QString& name, QSizeF size, const TimeSource& time,
                                                 StreamFailure* failure = nullptr);
    ~FeedPublisher();
    FeedPublisher(const FeedPublisher&) = delete;
    FeedPublisher& operator=(const FeedPublisher&) = delete;

    // A view feed, whose frames say what changed: each buffer is brought up to date by copying
    // only what differs from the frame it held before.
    void publish(const FrameSource& source, bool flipVertically);
    // The still-image feed: sent at once when the picture or the flip changes, otherwise once
    // a second.
    void publish(const StillImage& image, bool flipVertically);

    // Withdraws the source. Idempotent; also runs when the application is about to quit.
    // A stopped publisher ignores every publish.
    void stop();

    // Whether a receiver is linked and taking frames.
    bool hasClients() const;
    // How many buffers the source holds for its receivers (none until the link has agreed them).
    int bufferCount() const { return buffers_; }
    bool isStopped() const;
    // The source can no longer send: its stream failed or the daemon went away.
    bool isBroken() const;
    // The daemon has the source's node ready; until then frames are dropped.
    bool isReady() const;
    // The daemon did not make the node ready: it refused it, or did not answer in time (alive,
    // but not answering). A daemon that went away makes it broken instead.
    bool failedToStart() const;

    QString name() const { return name_; }
    QSize frameSize() const { return frameSize_; }
    QRectF region() const { return region_; }
    std::uint32_t nodeId() const;
    // Frames handed to the receivers so far (a frame still waiting for its cycle is not).
    std::uint64_t framesSent() const { return framesSent_; }
    // A frame is filled and waits for the graph to finish the cycle of the one before.
    bool hasWaitingFrame() const { return waiting_ != nullptr; }
    const FramePacing& pacing() const { return pacing_; }

private:
    explicit FeedPublisher(const TimeSource& time);
    void publishFrame(bool flipVertically, const std::optional<QUuid>& stillID, const FrameSource& source);
    pw_buffer* takeBuffer();
    bool fill(pw_buffer* buffer, const FeedFrame& frame, bool flip, Instant now);
    // Queues a filled buffer and starts the graph's cycle that hands it to the receivers.
    void send(pw_buffer* buffer, Instant now);
    // Whether a cycle this source started may still be running, so that a new one must wait.
    bool cycleRunning(Instant now) const;
    // The end of the `cycle`th cycle this source started.
    void cycleDone(std::uint64_t cycle);
    void sendWaiting(Instant now);

    struct StreamEvents;
    friend struct StreamEvents;
    struct BufferContent;

    QString name_;
    QSize frameSize_;
    QRectF region_;
    const TimeSource& time_;
    std::unique_ptr<PipeWireStream> stream_;
    bool formatAgreed_ = false;
    pw_buffer* spare_ = nullptr;   // a dequeued buffer not yet filled, used by the next frame
    pw_buffer* waiting_ = nullptr; // filled, sent once the running cycle is done
    bool cycleRunning_ = false;    // started by this source (as the graph's driver), not yet done
    Instant cycleStarted_;
    std::uint64_t cycles_ = 0;
    std::unique_ptr<QObject> deferred_; // runs the end of a cycle after PipeWire's own handling of it
    int buffers_ = 0;                   // in the pool agreed with the receivers
    QUuid stillID_;                     // the still picture of stillBase_
    std::uint64_t stillBase_ = 0;
    FramePacing pacing_;
    std::uint64_t framesSent_ = 0;
    std::uint64_t sequence_ = 0;
};

} // namespace tarnwick
