// What the views hear from the controller: every change at once through changed(), and at most
// one viewChanged() per display frame however many changes arrived; and the output window's three
// settings, stored at once and carried by settings files only when they are not the defaults.
#include "ControllerTests.h"

#include "settings/SettingsDocument.h"

namespace tarnwick::controllertest {
namespace {

class Views : public ControllerTest {};

TEST_F(Views, AFloodOfCommandsReachesTheViewsOnceAFrame)
{
    start(32'400);
    int changes = 0;
    int refreshes = 0;
    QObject::connect(c, &ClockController::changed, [&] { ++changes; });
    QObject::connect(c, &ClockController::viewChanged, [&] { ++refreshes; });
    c->flushViewChanges(); // whatever the start-up changed
    refreshes = 0;

    // A frame's worth of a 20,000 a second flood, and more: each datagram changes what the
    // receive status shows.
    const auto playback = packet("/clock/mode/playback");
    const auto live = packet("/clock/mode/live");
    for (int i = 0; i < 1'000; ++i)
        f->osc.receive(i % 2 ? live : playback);
    EXPECT_GE(changes, 1'000);
    EXPECT_EQ(refreshes, 0) << "nothing reaches the views between two frames";

    EXPECT_TRUE(c->flushViewChanges());
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(c->flushViewChanges()) << "a frame with no change refreshes nothing";
    EXPECT_EQ(refreshes, 1);

    c->setSpeedText(QStringLiteral("2"));
    EXPECT_TRUE(c->flushViewChanges());
    EXPECT_EQ(refreshes, 2);
}

TEST_F(Views, OutputSettingsAreStoredAtOnceAndDefaultToClosedPrimaryNoReadout)
{
    start(32'400);
    EXPECT_FALSE(f->output.windowVisible());
    EXPECT_EQ(f->output.screen(), QString());
    EXPECT_FALSE(f->output.showsDigitalReadout());
    EXPECT_TRUE(store.snapshot().value("outputWindowVisible").isNull()) << "reading writes nothing";

    c->flushViewChanges();
    f->output.setWindowVisible(true);
    f->output.setScreen(QStringLiteral("HDMI-1"));
    f->output.setShowsDigitalReadout(true);
    EXPECT_EQ(store.value("outputWindowVisible"), true);
    EXPECT_EQ(store.value("outputScreen"), QStringLiteral("HDMI-1"));
    EXPECT_EQ(store.value("outputShowsDigitalReadout"), true);
    EXPECT_TRUE(c->flushViewChanges()) << "the window follows on the next frame";
    f->output.setScreen(QStringLiteral("HDMI-1"));
    EXPECT_FALSE(c->flushViewChanges()) << "the same value again is no change";
}

TEST_F(Views, SettingsFilesCarryTheOutputOnlyWhenItIsNotTheDefault)
{
    start(32'400);
    ASSERT_TRUE(f->files.save());
    const std::string plain = f->files.exported()->encode();
    EXPECT_EQ(plain.find("output"), std::string::npos) << plain;

    f->output.setWindowVisible(true);
    f->output.setScreen(QStringLiteral("HDMI-1"));
    ASSERT_TRUE(f->files.save());
    const SettingsDocument* saved = f->files.exported();
    EXPECT_EQ(saved->outputWindowVisible, true);
    EXPECT_EQ(saved->outputScreen, "HDMI-1");
    EXPECT_EQ(saved->outputShowsDigitalReadout, std::nullopt) << "still the default: not written";

    // A file without the fields leaves the output as it is; one with them sets exactly those.
    SettingsDocument older;
    f->files.load(older);
    EXPECT_TRUE(f->output.windowVisible());
    EXPECT_EQ(f->output.screen(), QStringLiteral("HDMI-1"));
    SettingsDocument some;
    some.outputWindowVisible = false;
    some.outputShowsDigitalReadout = true;
    f->files.load(some);
    EXPECT_FALSE(f->output.windowVisible());
    EXPECT_EQ(f->output.screen(), QStringLiteral("HDMI-1"));
    EXPECT_TRUE(f->output.showsDigitalReadout());
    SettingsDocument primary;
    primary.outputScreen = "";
    f->files.load(primary);
    EXPECT_EQ(f->output.screen(), QString());
}

} // namespace
} // namespace tarnwick::controllertest
