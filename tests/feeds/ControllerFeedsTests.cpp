// The controller's feed wiring, with the real feed loop beside a PipeWire daemon: when the first
// pass runs, which flip setting each feed reads, what the face and the readout show, the still
// picture restored at start-up (or the reason it was not), and every source withdrawn when the
// window's content goes away. Time comes from a manual source, so every frame is known exactly.
#include "EventLoop.h"
#include "QtPrinting.h"
#include "TestConsumer.h"
#include "TestDay.h"
#include "clock/TimeSource.h"
#include "controller/ClockController.h"
#include "face/FacePainter.h"
#include "feeds/BuiltInImage.h"
#include "feeds/DigitalFeedFrame.h"
#include "feeds/FrameCopy.h"
#include "feeds/StillImage.h"
#include "feeds/VideoFeed.h"
#include "pipewire/PipeWireConnection.h"
#include "preferences/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tarnwick {
namespace {

constexpr int ioWaitMs = 15000;

bool waitUntil(const std::function<bool()>& condition)
{
    return test::waitUntil(condition, ioWaitMs);
}

// The bytes a receiver sees of a straight-alpha picture: BGRA rows, bottom row first if flipped.
QByteArray bytesOf(const QImage& straight, bool flip)
{
    QByteArray out;
    for (int r = 0; r < straight.height(); ++r) {
        const int y = flip ? straight.height() - 1 - r : r;
        out.append(reinterpret_cast<const char*>(straight.constScanLine(y)), straight.width() * 4);
    }
    return out;
}

class ControllerFeedsTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::useUtc();
        QStandardPaths::setTestModeEnabled(true); // the still-image store of the tests, not the user's
        QDir(StillImage::storageDirectory()).removeRecursively();
        time_ = std::make_unique<ManualTimeSource>(test::t0, test::wallAt(10 * 3600 + 8 * 60 + 37.4));
    }
    void TearDown() override
    {
        c_.reset();
        QDir(StillImage::storageDirectory()).removeRecursively();
    }
    void makeController() { c_ = std::make_unique<ClockController>(store_, *time_); }
    int feedNodes() const
    {
        int n = 0;
        for (const VideoFeed feed : allCases<VideoFeed>())
            n += watcher_.nodesNamed(std::string(rawText(feed)));
        return n;
    }

    MemoryStore store_;
    std::unique_ptr<ManualTimeSource> time_;
    test::TestConsumer watcher_;
    std::unique_ptr<ClockController> c_;
};

// The first pass runs the moment the 0.35 s start delay ends, not a pass period later. Without a
// daemon that pass records the face feed as failed, so the failure must be there already when
// the delay's timeout has been handled.
TEST_F(ControllerFeedsTest, FirstPassRunsWhenTheStartDelayEnds)
{
    QTemporaryDir empty;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", empty.path().toUtf8());
    PipeWireConnection::forget();

    makeController();
    c_->setFeedEnabled(VideoFeed::analog, true);
    c_->viewAppeared();
    ASSERT_TRUE(c_->feedStartDelay().isActive());
    EXPECT_EQ(c_->feedStartDelay().interval(), 350);
    std::optional<bool> failedAtDelayEnd;
    // Connected after the controller's own handler, so it runs right after it.
    QObject::connect(&const_cast<QTimer&>(c_->feedStartDelay()), &QTimer::timeout, c_.get(),
                     [&] { failedAtDelayEnd = c_->feedFailures().count(VideoFeed::analog) == 1; });
    ASSERT_TRUE(waitUntil([&] { return failedAtDelayEnd.has_value(); }));
    EXPECT_TRUE(*failedAtDelayEnd);
    c_->viewDisappeared();

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    PipeWireConnection::forget();
}

// Each feed follows its own flip setting; the face shows the clock's current reading and the
// readout its text, pixel for pixel.
TEST_F(ControllerFeedsTest, EachFeedReadsItsOwnFlipAndShowsTheCurrentReading)
{
    ASSERT_TRUE(watcher_.isConnected()) << "no PipeWire daemon: run under scripts/with-pipewire";
    makeController();
    c_->setFeedEnabled(VideoFeed::analog, true);
    c_->setFeedEnabled(VideoFeed::digital, true);
    c_->viewAppeared();
    c_->publishFeedPass();
    ASSERT_TRUE(
        waitUntil([&] { return watcher_.nodeNamed("Clock Face") && watcher_.nodeNamed("Digital Clock"); }));
    test::TestConsumer face, digital;
    ASSERT_TRUE(face.linkTo(*watcher_.nodeNamed("Clock Face")));
    ASSERT_TRUE(digital.linkTo(*watcher_.nodeNamed("Digital Clock")));
    ASSERT_TRUE(waitUntil([&] { return face.bufferCount() && digital.bufferCount(); }));

    // The time stands still (the manual source), so every pass shows the same reading.
    const ClockTime::Reading reading = c_->currentReading();
    ASSERT_EQ(ClockController::readoutText(reading), QStringLiteral("10:08:37"));
    FaceRenderer renderer;
    const QImage& drawn = renderer.render(c_->clockFace(reading), QSize(1024, 1024));
    QImage faceStraight(drawn.size(), QImage::Format_ARGB32);
    const QRect whole = drawn.rect();
    unpremultiplyRects(drawn, {&whole, 1}, faceStraight);
    DigitalFeedFrame readout;
    const QImage digitalStraight = readout.render(QStringLiteral("10:08:37")).picture->copy();

    const struct {
        bool flipFace;
        bool flipDigital;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "face flipped " << k.flipFace << ", digital flipped " << k.flipDigital);
        c_->setFeedFlipped(VideoFeed::analog, k.flipFace);
        c_->setFeedFlipped(VideoFeed::digital, k.flipDigital);
        const QByteArray wantFace = bytesOf(faceStraight, k.flipFace);
        const QByteArray wantDigital = bytesOf(digitalStraight, k.flipDigital);
        ASSERT_TRUE(waitUntil([&] {
            c_->publishFeedPass();
            return face.lastFrame() && face.lastFrame()->bytes == wantFace && digital.lastFrame() &&
                   digital.lastFrame()->bytes == wantDigital;
        }));
    }
    face.unlink();
    digital.unlink();
}

TEST_F(ControllerFeedsTest, StillPictureAndPresetsAreRestoredAtStartUp)
{
    const StillImage stored = StillImage::loadPreset(BuiltInImage::artDeco);
    StillImage::savePreset(stored, QStringLiteral("Stage Left"));
    makeController();
    EXPECT_EQ(c_->stillImage(), nullptr); // not before the window's content appears
    c_->viewAppeared();
    ASSERT_NE(c_->stillImage(), nullptr);
    EXPECT_EQ(c_->stillImage()->filename, QStringLiteral("Art Deco.png"));
    EXPECT_EQ(c_->stillImage()->frame, stored.frame);
    EXPECT_EQ(c_->customImagePresets(), QStringList{QStringLiteral("Stage Left")});
    EXPECT_FALSE(c_->stillImageError());
    c_->viewDisappeared();
}

TEST_F(ControllerFeedsTest, AStillPictureThatCannotBeReadShowsWhyAndNoPicture)
{
    QDir().mkpath(StillImage::storageDirectory());
    QFile broken(StillImage::currentImagePath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a property list");
    broken.close();
    makeController();
    c_->viewAppeared();
    EXPECT_EQ(c_->stillImage(), nullptr);
    ASSERT_TRUE(c_->stillImageError());
    EXPECT_FALSE(c_->stillImageError()->isEmpty());
    c_->viewDisappeared();
}

TEST_F(ControllerFeedsTest, EverySourceIsWithdrawnWhenTheViewGoesAway)
{
    ASSERT_TRUE(watcher_.isConnected()) << "no PipeWire daemon: run under scripts/with-pipewire";
    StillImage::loadPreset(BuiltInImage::snowflake);
    makeController();
    for (const VideoFeed feed : allCases<VideoFeed>())
        c_->setFeedEnabled(feed, true);
    c_->viewAppeared();
    c_->publishFeedPass();
    ASSERT_TRUE(waitUntil([&] { return feedNodes() == 3; }));
    c_->viewDisappeared();
    EXPECT_FALSE(c_->feedStartDelay().isActive());
    ASSERT_TRUE(waitUntil([&] { return feedNodes() == 0; }));
    test::spin(200); // no timer brings them back
    EXPECT_EQ(feedNodes(), 0);
}

} // namespace
// The picture actions decode, encode and write away from the main loop: each call returns before
// its result, the results land in the order asked for (a failure keeps the picture it had), and
// a controller that goes away with work still queued neither waits for all of it nor crashes.
TEST_F(ControllerFeedsTest, ImageActionsRunOffTheMainLoopAndLandInTheOrderAsked)
{
    QTemporaryDir files;
    // Noise compresses worst: the slowest picture to store there is at this size.
    QImage noise(4096, 2304, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
    const QString big = files.filePath(QStringLiteral("noise.bmp")); // quick to write here
    ASSERT_TRUE(noise.save(big));
    QImage small(32, 18, QImage::Format_ARGB32);
    small.fill(Qt::darkCyan);
    const QString cyan = files.filePath(QStringLiteral("cyan.png"));
    ASSERT_TRUE(small.save(cyan));
    const QString notes = files.filePath(QStringLiteral("notes.png"));
    {
        QFile text(notes);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
    }

    makeController();
    c_->viewAppeared();
    struct Seen {
        QString picture; // "" for none
        QString error;
    };
    std::vector<Seen> seen;
    QObject::connect(c_.get(), &ClockController::imageWorkDone, [&] {
        seen.push_back({c_->stillImage() ? c_->stillImage()->filename : QString(),
                        c_->stillImageError().value_or(QString())});
    });
    c_->importImage(big);
    EXPECT_TRUE(c_->imageWorkPending());
    EXPECT_EQ(c_->stillImage(), nullptr) << "the result arrives through the event loop, not in the call";
    c_->importImage(notes);
    c_->removeStillImage();
    c_->importImage(cyan);
    ASSERT_TRUE(test::waitUntil([&] { return !c_->imageWorkPending(); }, 30000));
    const QString unreadable = QStringLiteral("The selected file could not be read as an image.");
    const std::vector<std::pair<QString, QString>> expected = {{QStringLiteral("noise.bmp"), {}},
                                                               {QStringLiteral("noise.bmp"), unreadable},
                                                               {{}, {}},
                                                               {QStringLiteral("cyan.png"), {}}};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].picture, expected[i].first) << "result " << i;
        EXPECT_EQ(seen[i].error, expected[i].second) << "result " << i;
    }
    EXPECT_EQ(StillImage::restore()->frame, c_->stillImage()->frame) << "the last one is the one on disk";

    // A preset saves the picture shown when asked, even with another import still to land.
    c_->setImagePresetName(QStringLiteral("Cyan"));
    c_->saveImagePreset();
    c_->importImage(big);
    ASSERT_TRUE(test::waitUntil([&] { return !c_->imageWorkPending(); }, 30000));
    EXPECT_EQ(c_->customImagePresets(), QStringList{QStringLiteral("Cyan")});
    EXPECT_EQ(StillImage::loadPreset(QStringLiteral("Cyan")).frame.size(), small.size());

    // Going away mid-queue: the piece running is finished, the rest dropped, nothing delivered.
    for (int i = 0; i < 3; ++i)
        c_->importImage(big);
    seen.clear();
    c_->viewDisappeared();
    c_.reset();
    test::spin(100);
    EXPECT_TRUE(seen.empty());
}

} // namespace tarnwick
