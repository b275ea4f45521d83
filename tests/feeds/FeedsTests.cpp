// The feeds against a real PipeWire daemon (started by scripts/with-pipewire) and a receiver
// of the tests' own. Without a daemon every test here fails. What every stream does when the
// daemon is missing, goes away or stops answering is in tests/pipewire.
#include "EventLoop.h"
#include "QtPrinting.h"
#include "TestConsumer.h"
#include "clock/TimeSource.h"
#include "feeds/FeedFrame.h"
#include "feeds/FeedLoop.h"
#include "feeds/FeedPublisher.h"
#include "feeds/StillImage.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <spa/param/video/raw.h>

#include <cstdio>
#include <memory>

namespace tarnwick {
namespace {

using test::TestConsumer;
// Upper bounds for real I/O on a busy shared machine; a healthy run takes milliseconds.
constexpr int ioWaitMs = 15000;

bool waitUntil(const std::function<bool()>& condition)
{
    return test::waitUntil(condition, ioWaitMs);
}

// A picture whose every pixel differs, with transparent and half-transparent ones (straight
// alpha: the colour of a half-transparent pixel must arrive unchanged).
QImage pattern(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgba((x * 37 + seed) & 0xff, (y * 53 + seed) & 0xff, (x + y + seed) & 0xff,
                                 (x + y) % 3 == 0 ? 0 : 128 + x % 100));
    return image;
}

// The bytes a receiver must see for `image`: BGRA rows, top row first unless flipped.
QByteArray expectedBytes(const QImage& image, bool flip)
{
    QByteArray out;
    for (int r = 0; r < image.height(); ++r) {
        const int y = flip ? image.height() - 1 - r : r;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.append(static_cast<char>(qBlue(p)));
            out.append(static_cast<char>(qGreen(p)));
            out.append(static_cast<char>(qRed(p)));
            out.append(static_cast<char>(qAlpha(p)));
        }
    }
    return out;
}

// A node property that only the node's own info carries (the registry lists a few), read the
// way an operator would, with pw-cli.
QString nodeInfoProperty(std::uint32_t node, const QString& key)
{
    QProcess cli;
    cli.start(QStringLiteral("pw-cli"), {QStringLiteral("info"), QString::number(node)});
    if (!cli.waitForFinished(5000)) return {};
    const QRegularExpression line(QStringLiteral("\\b") + QRegularExpression::escape(key) +
                                  QStringLiteral(" = \"([^\"]*)\""));
    return line.match(QString::fromUtf8(cli.readAllStandardOutput())).captured(1);
}

// A picture drawn only if its frame goes out, sent whole (nothing said of what changed).
FeedPublisher::FrameSource whole(std::function<QImage()> render)
{
    auto held = std::make_shared<QImage>();
    return [render = std::move(render), held]() -> std::optional<FeedFrame> {
        *held = render();
        if (held->isNull()) return std::nullopt;
        return FeedFrame{held.get(), 0, {}};
    };
}

class FeedsTest : public testing::Test {
protected:
    // A publisher the daemon has made ready (it is handed back before the daemon answers).
    std::unique_ptr<FeedPublisher> create(const QString& name, QSizeF size)
    {
        auto output = FeedPublisher::create(name, size, time_);
        if (output) {
            EXPECT_TRUE(waitUntil([&] { return output->isReady(); }));
        }
        return output;
    }
    void advance(double seconds) { time_.advance(seconds); }
    // Links the receiver and waits until the source sees it and has buffers to send into (they
    // can arrive after the stream reports that it is streaming; a frame before them is dropped).
    void link(FeedPublisher& output)
    {
        ASSERT_TRUE(waitUntil([&] { return output.isReady(); }));
        ASSERT_TRUE(consumer_.linkTo(output.nodeId()));
        ASSERT_TRUE(
            waitUntil([&] { return output.hasClients() && consumer_.format() && output.bufferCount() > 0; }));
    }
    // Publishes a view and waits for exactly one more frame at the receiver.
    void expectFrame(FeedPublisher& output, const QImage& picture, bool flip)
    {
        const int before = consumer_.frameCount();
        output.publish(whole([&] { return picture; }), flip);
        ASSERT_TRUE(waitUntil([&] { return consumer_.frameCount() > before; }));
        EXPECT_EQ(consumer_.frameCount(), before + 1);
    }

    ManualTimeSource time_{Instant{1'000'000'000'000}, WallDate{}};
    TestConsumer consumer_;
};

// What receivers of every kind see of a source: the names, the class and role that the camera
// portal filters on (browsers and call programs are shown only Video/Source nodes with the
// Camera role), suspending when idle, one BGRA format at the feed's size with a frame rate that
// camera code can read, and as many buffers as GStreamer's pipewiresrc insists on.
TEST_F(FeedsTest, AnnouncedByNameAsACameraOfFixedSizeBGRA)
{
    ASSERT_TRUE(consumer_.isConnected()) << "no PipeWire daemon: run under scripts/with-pipewire";
    const struct {
        QString name;
        QSizeF size;
        QSize pixels;
    } cases[] = {
        {QStringLiteral("Clock Face"), {1024, 1024}, {1024, 1024}},
        {QStringLiteral("Digital Clock"), {1024, 256}, {1024, 256}},
        {QStringLiteral("Image"), {640.7, 480.2}, {640, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto output = create(c.name, c.size);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->frameSize(), c.pixels);
        EXPECT_EQ(output->region(), QRectF(QPointF(0, 0), c.size));
        EXPECT_FALSE(output->hasClients());
        ASSERT_TRUE(waitUntil([&] { return consumer_.node(output->nodeId()).has_value(); }));
        // The registry's view of the node is all a portal client gets to filter on.
        auto props = *consumer_.node(output->nodeId());
        EXPECT_EQ(props["node.name"], c.name.toStdString());
        EXPECT_EQ(props["node.description"], c.name.toStdString());
        EXPECT_EQ(props["media.class"], "Video/Source");
        EXPECT_EQ(props["media.role"], "Camera");
        EXPECT_EQ(nodeInfoProperty(output->nodeId(), QStringLiteral("media.name")), c.name);
        EXPECT_EQ(nodeInfoProperty(output->nodeId(), QStringLiteral("node.suspend-on-idle")),
                  QStringLiteral("true"));

        link(*output);
        const auto format = *consumer_.format();
        EXPECT_EQ(format.videoFormat, SPA_VIDEO_FORMAT_BGRA);
        EXPECT_EQ(format.size, c.pixels);
        EXPECT_EQ(format.framerateNum, 30);
        EXPECT_EQ(format.framerateDenom, 1);
        EXPECT_EQ(format.maxFramerateNum, 30);
        EXPECT_EQ(format.maxFramerateDenom, 1);
        ASSERT_TRUE(waitUntil([&] { return consumer_.bufferCount().has_value(); }));
        EXPECT_EQ(consumer_.bufferCount(), 8); // pipewiresrc's least, the source's most
        consumer_.unlink();
        ASSERT_TRUE(waitUntil([&] { return !output->hasClients(); }));
        // The daemon hands a freed node id to the next node, so the next case's node may carry this
        // one's: the registry must have seen this node go before that one is looked up by id.
        const std::uint32_t id = output->nodeId();
        output.reset();
        ASSERT_TRUE(waitUntil([&] { return !consumer_.node(id).has_value(); }));
    }
}

TEST_F(FeedsTest, FramesCarryTheExactPixelsUprightOrFlipped)
{
    auto output = create(QStringLiteral("Image"), QSizeF(16, 9));
    ASSERT_NE(output, nullptr);
    link(*output);
    const QImage picture = pattern(16, 9, 3);
    for (const bool flip : {false, true, false}) {
        expectFrame(*output, picture, flip);
        const auto frame = consumer_.lastFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->stride, 16 * 4);
        EXPECT_EQ(frame->bytes, expectedBytes(picture, flip)) << "flip " << flip;
    }
    // A premultiplied picture (what QPainter draws into) still goes out with straight alpha.
    QImage premultiplied = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    premultiplied.setPixel(0, 0, qRgba(128, 128, 128, 128)); // half-transparent white
    expectFrame(*output, premultiplied, false);
    const QByteArray bytes = consumer_.lastFrame()->bytes;
    EXPECT_EQ(bytes.left(4), QByteArray("\xff\xff\xff\x80", 4));
    // Undoing the premultiplication may round either way by one step.
    const QByteArray straight = expectedBytes(premultiplied.convertToFormat(QImage::Format_ARGB32), false);
    ASSERT_EQ(bytes.size(), straight.size());
    int worst = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<quint8>(bytes[i]) - static_cast<quint8>(straight[i])));
    EXPECT_LE(worst, 1);

    // A smaller picture is centred on a transparent frame.
    expectFrame(*output, pattern(4, 3, 9).copy(0, 0, 4, 3), false);
    QImage centred(16, 9, QImage::Format_ARGB32);
    centred.fill(Qt::transparent);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            centred.setPixel(6 + x, 3 + y, pattern(4, 3, 9).pixel(x, y));
    EXPECT_EQ(consumer_.lastFrame()->bytes, expectedBytes(centred, false));
}

// Frames that say where they changed: each of the eight buffers is brought up to date from
// whatever frame it held, and every frame arrives whole, upright or flipped, through changes of
// base. A buffer that skipped the old frame's changes would show a ghost of the moving square.
TEST_F(FeedsTest, FramesWithListedChangesArriveWhole)
{
    const QSize size(48, 40);
    auto output = create(QStringLiteral("Clock Face"), QSizeF(size));
    ASSERT_NE(output, nullptr);
    link(*output);
    ASSERT_TRUE(waitUntil([&] { return consumer_.bufferCount() == 8; }));

    QImage picture;
    QRect square;
    std::uint64_t base = newFrameBase();
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        if (i == 25) base = newFrameBase(); // another background from here on
        picture = pattern(size.width(), size.height(), i < 25 ? 1 : 2);
        square = QRect((i * 7) % 40, (i * 5) % 32, 8, 8);
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                picture.setPixel(x, y, qRgba(i * 6, 255 - i, 7, 200));
        const bool flip = i >= 12 && i < 18;
        const int before = consumer_.frameCount();
        output->publish(FeedPublisher::FrameSource([&]() -> std::optional<FeedFrame> {
                            return FeedFrame{&picture, base, {&square, 1}};
                        }),
                        flip);
        ASSERT_TRUE(waitUntil([&] { return consumer_.frameCount() > before; }));
        EXPECT_EQ(consumer_.lastFrame()->bytes, expectedBytes(picture, flip));
    }
}

TEST_F(FeedsTest, ViewFeedSendsEveryPassWhileWatchedAndNothingOtherwise)
{
    auto output = create(QStringLiteral("Clock Face"), QSizeF(64, 64));
    ASSERT_NE(output, nullptr);
    int renders = 0;
    const QImage picture = pattern(64, 64, 1);
    const auto render = whole([&] {
        ++renders;
        return picture;
    });
    // Nobody watching: no buffer to fill, so nothing is rendered however long it runs.
    for (int i = 0; i < 60; ++i) {
        output->publish(render, false);
        advance(1.0 / 30);
    }
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(output->framesSent(), 0u);

    link(*output);
    // Watched: every pass goes out, even at one and the same instant.
    for (int i = 0; i < 5; ++i)
        expectFrame(*output, picture, false);
    EXPECT_EQ(output->framesSent(), 5u);
    EXPECT_EQ(consumer_.lastFrame()->sequence, 4u);
}

// A receiver that keeps some buffers (a pipeline queueing frames, a stalled program): while any
// buffer is free every frame still goes out; once it holds all eight, nothing is drawn and no
// frame counts as sent; the moment it returns them, frames flow again.
TEST_F(FeedsTest, AReceiverHoldingBuffersMissesNoFrameWhileOneIsFree)
{
    auto output = create(QStringLiteral("Clock Face"), QSizeF(32, 32));
    ASSERT_NE(output, nullptr);
    link(*output);
    ASSERT_TRUE(waitUntil([&] { return consumer_.bufferCount() == 8; }));
    int renders = 0;
    const QImage picture = pattern(32, 32, 6);
    const auto render = whole([&] {
        ++renders;
        return picture;
    });
    // The first frame stays with the receiver. Its buffer comes round to the front of the
    // source's queue once in every eight frames, still busy: the frame must go into another.
    consumer_.holdBuffers(true);
    output->publish(render, false);
    ASSERT_TRUE(waitUntil([&] { return consumer_.buffersHeld() == 1; }));
    consumer_.holdBuffers(false);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        expectFrame(*output, pattern(32, 32, i), i % 2);
    }
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(output->framesSent(), 21u);

    // Now it keeps every frame until it holds all eight buffers.
    consumer_.holdBuffers(true);
    for (int i = 1; i < 8; ++i) {
        output->publish(render, false);
        ASSERT_TRUE(waitUntil([&] { return consumer_.buffersHeld() == i + 1; })) << "frame " << i;
    }
    EXPECT_EQ(renders, 8);
    const int received = consumer_.frameCount();
    for (int i = 0; i < 10; ++i) {
        output->publish(render, false);
        test::spin(5);
    }
    EXPECT_EQ(renders, 8);
    EXPECT_EQ(output->framesSent(), 28u);
    EXPECT_EQ(consumer_.frameCount(), received);

    consumer_.holdBuffers(false);
    consumer_.releaseBuffers();
    // Published again until one arrives; never over a frame that still waits for its cycle, so
    // that each frame drawn is one sent.
    ASSERT_TRUE(waitUntil([&] {
        if (!output->hasWaitingFrame()) output->publish(render, false);
        return consumer_.frameCount() > received;
    }));
    ASSERT_TRUE(waitUntil([&] { return !output->hasWaitingFrame(); }));
    EXPECT_EQ(consumer_.lastFrame()->bytes, expectedBytes(picture, false));
    EXPECT_EQ(output->framesSent(), static_cast<std::uint64_t>(20 + renders)); // drawn only when sent
}

// A frame that takes the last free buffer and then has no picture keeps that buffer for the next
// frame: losing it would leave the source with nothing to send into while the receiver waits.
TEST_F(FeedsTest, AFrameWithoutAPictureKeepsItsBufferForTheNext)
{
    auto output = create(QStringLiteral("Clock Face"), QSizeF(32, 32));
    ASSERT_NE(output, nullptr);
    link(*output);
    ASSERT_TRUE(waitUntil([&] { return consumer_.bufferCount() == 8; }));
    consumer_.holdBuffers(true);
    const QImage picture = pattern(32, 32, 8);
    for (int i = 0; i < 7; ++i) {
        output->publish(whole([&] { return picture; }), false);
        ASSERT_TRUE(waitUntil([&] { return consumer_.buffersHeld() == i + 1; })) << "frame " << i;
    }
    // One buffer left. No picture this time: nothing goes out and the buffer is kept.
    int renders = 0;
    output->publish(whole([&] { return ++renders, QImage(); }), false);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(output->framesSent(), 7u);
    test::spin(50);
    EXPECT_EQ(consumer_.frameCount(), 7);
    // The next frame goes into the kept buffer, although the receiver still holds all the rest.
    const QImage next = pattern(32, 32, 44);
    output->publish(whole([&] { return next; }), true);
    ASSERT_TRUE(waitUntil([&] { return consumer_.frameCount() == 8; }));
    EXPECT_EQ(consumer_.lastFrame()->bytes, expectedBytes(next, true));
    EXPECT_EQ(output->framesSent(), 8u);
}

TEST_F(FeedsTest, StillIsResentOncePerSecondAndAtOnceWhenItChanges)
{
    auto output = create(QStringLiteral("Image"), QSizeF(32, 24));
    ASSERT_NE(output, nullptr);
    link(*output);
    const StillImage first{QUuid::createUuid(), QStringLiteral("a.png"), pattern(32, 24, 5)};
    const StillImage second{QUuid::createUuid(), QStringLiteral("b.png"), pattern(32, 24, 77)};

    const struct {
        double advance;
        const StillImage* image;
        bool flip;
        bool sent;
    } steps[] = {
        {0, &first, false, true},     {0.5, &first, false, false}, {0.499, &first, false, false},
        {0.001, &first, false, true}, {0.1, &first, true, true},   {0.1, &first, true, false},
        {0.1, &second, true, true},   {0.1, &second, true, false},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        advance(s.advance);
        const int before = consumer_.frameCount();
        output->publish(*s.image, s.flip);
        if (s.sent) {
            ASSERT_TRUE(waitUntil([&] { return consumer_.frameCount() > before; })) << "step " << i;
            EXPECT_EQ(consumer_.lastFrame()->bytes, expectedBytes(s.image->frame, s.flip)) << "step " << i;
        } else {
            test::spin(50);
            EXPECT_EQ(consumer_.frameCount(), before) << "step " << i;
        }
    }
    EXPECT_EQ(output->framesSent(), 4u);
}

// A picture changed right after a frame went out (the still switched just after a resend, the face
// redrawn at once for a new colour) must reach a real receiver, not only the next second's
// resend: GStreamer's stock pipewiresrc, linked by the session manager as a user links it, gets
// the changed frame and then the newest, though that comes before the graph is done with the
// changed one. A frame overtaken while it waits is never sent.
TEST_F(FeedsTest, AFrameSentRightAfterAnotherReachesAStockReceiver)
{
    const QSize size(320, 180);
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 4;
    auto output = create(QStringLiteral("Image"), QSizeF(size));
    ASSERT_NE(output, nullptr);
    std::unique_ptr<QProcess> receiver;
    QByteArray received;
    const auto read = [&] {
        received += receiver->readAllStandardOutput();
        return received.size() / frameBytes;
    };
    const auto stillOf = [&](int seed) {
        return StillImage{QUuid::createUuid(), QStringLiteral("%1.png").arg(seed),
                          pattern(size.width(), size.height(), seed)};
    };

    // Reads what arrives for `ms`: fdsink writes each frame whole into the pipe before the
    // receiver hands its buffer back, so a test that stops reading takes the source's buffers.
    const auto readFor = [&](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            read();
        }
    };

    // Until its first frame the receiver may agree its format again, which costs the frame sent
    // meanwhile: the first picture is resent, a second later each time, until one has arrived;
    // then every frame of those arrives. PipeWire 1.x sometimes leaves the link with no format
    // at all as pipewiresrc pauses and plays again on starting (the daemon suspends the idle
    // source in between): that receiver gets nothing, and another is started. That fault of
    // the link is not what this test is about; the stock receivers of the program meet it too.
    const StillImage first = stillOf(5);
    bool linked = false;
    for (int start = 0; start < 3; ++start) {
        receiver = std::make_unique<QProcess>();
        receiver->setStandardErrorFile(QProcess::nullDevice());
        receiver->start(QStringLiteral("gst-launch-1.0"), {"-q", "pipewiresrc", "target-object=Image", "!",
                                                           "video/x-raw,format=BGRA", "!", "fdsink", "fd=1"});
        ASSERT_TRUE(receiver->waitForStarted(10000))
            << "gst-launch-1.0 is needed (package gstreamer1.0-tools)";
        // A link stays without a format for milliseconds while it is made; two seconds is that fault.
        QElapsedTimer withoutFormat;
        ASSERT_TRUE(waitUntil([&] {
            advance(1);
            output->publish(first, false);
            readFor(100);
            if (!(output->hasClients() && output->bufferCount() == 0))
                withoutFormat.invalidate();
            else if (!withoutFormat.isValid())
                withoutFormat.start();
            return read() > 0 || (withoutFormat.isValid() && withoutFormat.elapsed() > 2000);
        })) << "pipewiresrc never received a frame";
        linked = read() > 0;
        if (linked) break;
        std::fprintf(stderr, "receiver %d runs on a link without a format; starting another\n", start + 1);
        receiver->kill();
        receiver->waitForFinished(5000);
    }
    ASSERT_TRUE(linked) << "pipewiresrc never received a frame";
    for (qsizetype count = -1; count != read();) {
        count = read();
        readFor(150);
    }
    ASSERT_FALSE(output->hasWaitingFrame());
    const StillImage second = stillOf(80), third = stillOf(150), fourth = stillOf(220);
    // All at one instant, each due at once because the picture changed: the first goes out at
    // once, the next waits for its cycle to end, and the last replaces it.
    output->publish(second, false);
    output->publish(third, false);
    output->publish(fourth, false);
    const QByteArray expectedEnd = expectedBytes(second.frame, false) + expectedBytes(fourth.frame, false);
    const bool arrived = waitUntil([&] { return read(), received.endsWith(expectedEnd); });
    test::spin(100);
    read();
    receiver->kill();
    receiver->waitForFinished(5000);
    EXPECT_TRUE(arrived) << "the receiver got " << received.size() / frameBytes
                         << " frames, which do not end with the changed one and the newest";
    EXPECT_TRUE(received.endsWith(expectedEnd)) << "a frame came after the newest";
    EXPECT_FALSE(received.contains(expectedBytes(third.frame, false))) << "the overtaken frame was sent";
}

TEST_F(FeedsTest, StopWithdrawsTheSourceOnce)
{
    auto output = create(QStringLiteral("Digital Clock"), QSizeF(1024, 256));
    ASSERT_NE(output, nullptr);
    const auto node = output->nodeId();
    ASSERT_TRUE(waitUntil([&] { return consumer_.node(node).has_value(); }));
    link(*output);
    output->stop();
    EXPECT_TRUE(output->isStopped());
    EXPECT_FALSE(output->hasClients());
    ASSERT_TRUE(waitUntil([&] { return !consumer_.node(node).has_value(); }));
    output->stop();
    int renders = 0;
    output->publish(whole([&] { return ++renders, pattern(1024, 256, 0); }), true);
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(output->framesSent(), 0u);
}

TEST_F(FeedsTest, QuittingTheApplicationStopsEverySource)
{
    auto running = create(QStringLiteral("Clock Face"), QSizeF(64, 64));
    auto stoppedEarlier = create(QStringLiteral("Image"), QSizeF(64, 64));
    auto dropped = create(QStringLiteral("Digital Clock"), QSizeF(64, 64));
    ASSERT_TRUE(running && stoppedEarlier && dropped);
    const auto node = running->nodeId();
    ASSERT_TRUE(waitUntil([&] { return consumer_.node(node).has_value(); }));
    stoppedEarlier->stop();
    dropped.reset(); // a dropped publisher must not hear about the quit

    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec(); // returns at once, announcing aboutToQuit on the way out
    EXPECT_TRUE(running->isStopped());
    EXPECT_TRUE(stoppedEarlier->isStopped());
    ASSERT_TRUE(waitUntil([&] { return !consumer_.node(node).has_value(); }));
}

TEST_F(FeedsTest, FeedLoopKeepsOnePublisherPerRequestedSize)
{
    FeedLoop loop(time_);
    FeedLoop::Frames frames;
    frames.clockFace = ClockFace{};
    frames.digitalTime = QStringLiteral("12:34:56");

    loop.pass(FeedLoop::requestedSizes(false, false, true, nullptr), frames);
    EXPECT_EQ(loop.output(VideoFeed::analog), nullptr);
    EXPECT_EQ(loop.output(VideoFeed::image), nullptr); // no picture: nothing to announce
    EXPECT_TRUE(loop.failures().empty());

    loop.pass(FeedLoop::requestedSizes(false, true, true, nullptr), frames);
    FeedPublisher* digital = loop.output(VideoFeed::digital);
    ASSERT_NE(digital, nullptr);
    EXPECT_EQ(digital->name(), QStringLiteral("Digital Clock"));
    EXPECT_EQ(digital->frameSize(), QSize(1024, 256));
    ASSERT_TRUE(waitUntil([&] { return consumer_.nodesNamed("Digital Clock") == 1; }));

    // The digital feed shows white figures on transparency.
    link(*digital);
    frames.flipDigital = true; // a flip change is no reason for a new source
    loop.pass(FeedLoop::requestedSizes(false, true, true, nullptr), frames);
    EXPECT_EQ(loop.output(VideoFeed::digital), digital);
    ASSERT_TRUE(waitUntil([&] { return consumer_.frameCount() > 0; }));
    const QByteArray bytes = consumer_.lastFrame()->bytes;
    ASSERT_EQ(bytes.size(), 1024 * 256 * 4);
    EXPECT_EQ(static_cast<quint8>(bytes[3]), 0); // corner alpha
    int white = 0;
    for (qsizetype i = 0; i < bytes.size(); i += 4)
        white += static_cast<quint8>(bytes[i + 3]) == 255 && static_cast<quint8>(bytes[i]) == 255;
    EXPECT_GT(white, 5000);
    consumer_.unlink();

    // The image feed follows the picture's size.
    const StillImage wide{QUuid::createUuid(), QStringLiteral("w.png"), pattern(1920, 1080, 1)};
    const StillImage wide2{QUuid::createUuid(), QStringLiteral("w2.png"), pattern(1920, 1080, 99)};
    const StillImage small{QUuid::createUuid(), QStringLiteral("s.png"), pattern(640, 480, 4)};
    frames.image = &wide;
    loop.pass(FeedLoop::requestedSizes(true, true, true, &wide), frames);
    FeedPublisher* image = loop.output(VideoFeed::image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frameSize(), QSize(1920, 1080));
    // Node ids are reused at once; the serial tells one source from the next.
    ASSERT_TRUE(waitUntil([&] { return consumer_.node(image->nodeId()).has_value(); }));
    const std::string wideSerial = (*consumer_.node(image->nodeId()))["object.serial"];
    ASSERT_FALSE(wideSerial.empty());
    link(*image);
    loop.pass(FeedLoop::requestedSizes(true, true, true, &wide), frames);
    ASSERT_TRUE(waitUntil([&] { return consumer_.lastFrame()->bytes == expectedBytes(wide.frame, false); }));

    frames.image = &wide2; // same size: same source, new picture at once
    loop.pass(FeedLoop::requestedSizes(true, true, true, &wide2), frames);
    EXPECT_EQ(loop.output(VideoFeed::image), image);
    ASSERT_TRUE(waitUntil([&] { return consumer_.lastFrame()->bytes == expectedBytes(wide2.frame, false); }));
    consumer_.unlink();

    frames.image = &small; // another size: a new source replaces the old one
    loop.pass(FeedLoop::requestedSizes(true, true, true, &small), frames);
    ASSERT_NE(loop.output(VideoFeed::image), nullptr);
    EXPECT_EQ(loop.output(VideoFeed::image)->frameSize(), QSize(640, 480));
    ASSERT_TRUE(waitUntil([&] { return loop.output(VideoFeed::image)->isReady(); }));
    const auto smallNode = loop.output(VideoFeed::image)->nodeId();
    ASSERT_TRUE(waitUntil([&] {
        const auto props = consumer_.node(smallNode);
        return props && props->at("object.serial") != wideSerial;
    }));
    EXPECT_EQ(consumer_.nodesNamed("Image"), 1);
    EXPECT_EQ(consumer_.nodesNamed("Clock Face"), 1);
    // Nobody watches the face: at most the first frame went out.
    EXPECT_LE(loop.output(VideoFeed::analog)->framesSent(), 1u);

    loop.pass({}, frames);
    EXPECT_EQ(loop.output(VideoFeed::analog), nullptr);
    EXPECT_EQ(loop.output(VideoFeed::digital), nullptr);
    EXPECT_EQ(loop.output(VideoFeed::image), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return consumer_.nodesNamed("Clock Face") + consumer_.nodesNamed("Digital Clock") +
                   consumer_.nodesNamed("Image") ==
               0;
    }));
}

} // namespace
} // namespace tarnwick
