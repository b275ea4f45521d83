// The video feeds feature, with the real feed loop beside a PipeWire daemon: when the first
// pass runs, which flip setting each feed reads, what the face and the readout show, the still
// picture restored at start-up (or the reason it was not), and every source withdrawn when the
// window's content goes away. Time comes from a manual source, so every frame is known exactly.
#include "EventLoop.h"
#include "QtPrinting.h"
#include "TestConsumer.h"
#include "TestDay.h"
#include "clock/TimeSource.h"
#include "controller/ClockFeatures.h"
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
        f_.reset();
        QDir(StillImage::storageDirectory()).removeRecursively();
    }
    void makeController()
    {
        f_ = std::make_unique<ClockFeatures>(store_, *time_);
        c_ = &f_->hub;
    }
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
    std::unique_ptr<ClockFeatures> f_;
    ClockController* c_ = nullptr; // f_->hub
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
    f_->feeds.setEnabled(VideoFeed::analog, true);
    c_->viewAppeared();
    ASSERT_TRUE(f_->feeds.startDelay().isActive());
    EXPECT_EQ(f_->feeds.startDelay().interval(), 350);
    std::optional<bool> failedAtDelayEnd;
    // Connected after the controller's own handler, so it runs right after it.
    QObject::connect(&const_cast<QTimer&>(f_->feeds.startDelay()), &QTimer::timeout, c_,
                     [&] { failedAtDelayEnd = f_->feeds.failures().count(VideoFeed::analog) == 1; });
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
    f_->feeds.setEnabled(VideoFeed::analog, true);
    f_->feeds.setEnabled(VideoFeed::digital, true);
    c_->viewAppeared();
    f_->feeds.publishPass();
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
    const QImage& drawn = renderer.render(f_->appearance.clockFace(reading), QSize(1024, 1024));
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
        f_->feeds.setFlipped(VideoFeed::analog, k.flipFace);
        f_->feeds.setFlipped(VideoFeed::digital, k.flipDigital);
        const QByteArray wantFace = bytesOf(faceStraight, k.flipFace);
        const QByteArray wantDigital = bytesOf(digitalStraight, k.flipDigital);
        ASSERT_TRUE(waitUntil([&] {
            f_->feeds.publishPass();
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
    EXPECT_EQ(f_->feeds.stillImage(), nullptr); // not before the window's content appears
    c_->viewAppeared();
    // Read and decoded on the work queue, not on the main thread as the window appears.
    EXPECT_EQ(f_->feeds.stillImage(), nullptr);
    EXPECT_TRUE(f_->feeds.imageWorkPending());
    ASSERT_TRUE(waitUntil([&] { return !f_->feeds.imageWorkPending(); }));
    ASSERT_NE(f_->feeds.stillImage(), nullptr);
    EXPECT_EQ(f_->feeds.stillImage()->filename, QStringLiteral("Art Deco.png"));
    EXPECT_EQ(f_->feeds.stillImage()->frame, stored.frame);
    EXPECT_EQ(f_->feeds.customImagePresets(), QStringList{QStringLiteral("Stage Left")});
    EXPECT_FALSE(f_->feeds.stillImageError());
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
    ASSERT_TRUE(waitUntil([&] { return !f_->feeds.imageWorkPending(); }));
    EXPECT_EQ(f_->feeds.stillImage(), nullptr);
    ASSERT_TRUE(f_->feeds.stillImageError());
    EXPECT_FALSE(f_->feeds.stillImageError()->isEmpty());
    c_->viewDisappeared();
}

// "Save Image as Preset…": the name comes prefilled from the picture's file name without its
// extension; a name in use (a built-in's, or a saved preset's in any case) or no name at all is
// refused with the image error and nothing saved; a new name is saved trimmed and listed;
// cancelling saves nothing.
TEST_F(ControllerFeedsTest, SavingAsAPresetPrefillsTheNameAndRefusesOneInUse)
{
    makeController();
    c_->viewAppeared();
    const auto settle = [&] { ASSERT_TRUE(waitUntil([&] { return !f_->feeds.imageWorkPending(); })); };
    f_->feeds.loadBuiltInImage(BuiltInImage::bigBen);
    settle();
    ASSERT_NE(f_->feeds.stillImage(), nullptr);

    f_->feeds.beginSaveImagePreset();
    EXPECT_TRUE(f_->feeds.showingImagePresetName());
    EXPECT_EQ(f_->feeds.imagePresetName(), QStringLiteral("Big Ben"));
    f_->feeds.saveImagePreset();
    settle();
    EXPECT_FALSE(f_->feeds.showingImagePresetName());
    EXPECT_EQ(f_->feeds.stillImageError(), QStringLiteral("A preset with this name already exists."));
    EXPECT_TRUE(f_->feeds.customImagePresets().isEmpty());

    f_->feeds.beginSaveImagePreset();
    f_->feeds.setImagePresetName(QStringLiteral("Never"));
    f_->feeds.cancelSaveImagePreset();
    EXPECT_FALSE(f_->feeds.showingImagePresetName());
    EXPECT_FALSE(QFile::exists(StillImage::presetPath(QStringLiteral("Never"))));

    struct Step {
        const char* typed;
        QStringList presets;
        std::optional<QString> error;
    } const steps[] = {
        {"  Stage & Left ", {QStringLiteral("Stage & Left")}, std::nullopt},
        {"stage & left",
         {QStringLiteral("Stage & Left")},
         QStringLiteral("A preset with this name already exists.")},
        {"  ",
         {QStringLiteral("Stage & Left")},
         QStringLiteral("Enter a name of up to 64 characters without slashes or colons.")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        f_->feeds.beginSaveImagePreset();
        f_->feeds.setImagePresetName(QString::fromUtf8(step.typed));
        f_->feeds.saveImagePreset();
        settle();
        EXPECT_EQ(f_->feeds.customImagePresets(), step.presets);
        EXPECT_EQ(f_->feeds.stillImageError(), step.error);
    }
    // A preset keeps the picture's own file name.
    f_->feeds.removeStillImage();
    settle();
    f_->feeds.loadPresetImage(QStringLiteral("Stage & Left"));
    settle();
    ASSERT_NE(f_->feeds.stillImage(), nullptr);
    EXPECT_EQ(f_->feeds.stillImage()->filename, QStringLiteral("Big Ben.png"));
    c_->viewDisappeared();
}

TEST_F(ControllerFeedsTest, EverySourceIsWithdrawnWhenTheViewGoesAway)
{
    ASSERT_TRUE(watcher_.isConnected()) << "no PipeWire daemon: run under scripts/with-pipewire";
    StillImage::loadPreset(BuiltInImage::snowflake);
    makeController();
    for (const VideoFeed feed : allCases<VideoFeed>())
        f_->feeds.setEnabled(feed, true);
    c_->viewAppeared();
    f_->feeds.publishPass();
    ASSERT_TRUE(waitUntil([&] { return feedNodes() == 3; }));
    c_->viewDisappeared();
    EXPECT_FALSE(f_->feeds.startDelay().isActive());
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
    ASSERT_TRUE(waitUntil([&] { return !f_->feeds.imageWorkPending(); })); // the start-up's restore
    struct Seen {
        QString picture; // "" for none
        QString error;
    };
    std::vector<Seen> seen;
    QObject::connect(&f_->feeds, &VideoFeeds::imageWorkDone, [&] {
        seen.push_back({f_->feeds.stillImage() ? f_->feeds.stillImage()->filename : QString(),
                        f_->feeds.stillImageError().value_or(QString())});
    });
    f_->feeds.importImage(big);
    EXPECT_TRUE(f_->feeds.imageWorkPending());
    EXPECT_EQ(f_->feeds.stillImage(), nullptr)
        << "the result arrives through the event loop, not in the call";
    f_->feeds.importImage(notes);
    f_->feeds.removeStillImage();
    f_->feeds.importImage(cyan);
    ASSERT_TRUE(test::waitUntil([&] { return !f_->feeds.imageWorkPending(); }, 30000));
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
    EXPECT_EQ(StillImage::restore()->frame, f_->feeds.stillImage()->frame)
        << "the last one is the one on disk";

    // A preset saves the picture shown when asked, even with another import still to land.
    f_->feeds.setImagePresetName(QStringLiteral("Cyan"));
    f_->feeds.saveImagePreset();
    f_->feeds.importImage(big);
    ASSERT_TRUE(test::waitUntil([&] { return !f_->feeds.imageWorkPending(); }, 30000));
    EXPECT_EQ(f_->feeds.customImagePresets(), QStringList{QStringLiteral("Cyan")});
    EXPECT_EQ(StillImage::loadPreset(QStringLiteral("Cyan")).frame.size(), small.size());

    // Going away mid-queue: the piece running is finished, the rest dropped, nothing delivered.
    for (int i = 0; i < 3; ++i)
        f_->feeds.importImage(big);
    seen.clear();
    c_->viewDisappeared();
    f_.reset();
    test::spin(100);
    EXPECT_TRUE(seen.empty());
}

} // namespace tarnwick
