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
    QObject::connect(c.get(), &ClockController::changed, [&] { ++changes; });
    QObject::connect(c.get(), &ClockController::viewChanged, [&] { ++refreshes; });
    c->flushViewChanges(); // whatever the start-up changed
    refreshes = 0;

    // A frame's worth of a 20,000 a second flood, and more: each datagram changes what the
    // receive status shows.
    const auto playback = packet("/clock/mode/playback");
    const auto live = packet("/clock/mode/live");
    for (int i = 0; i < 1'000; ++i)
        c->receiveOSC(i % 2 ? live : playback);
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
    EXPECT_FALSE(c->outputWindowVisible());
    EXPECT_EQ(c->outputScreen(), QString());
    EXPECT_FALSE(c->outputShowsDigitalReadout());
    EXPECT_TRUE(store.snapshot().value("outputWindowVisible").isNull()) << "reading writes nothing";

    c->flushViewChanges();
    c->setOutputWindowVisible(true);
    c->setOutputScreen(QStringLiteral("HDMI-1"));
    c->setOutputShowsDigitalReadout(true);
    EXPECT_EQ(store.value("outputWindowVisible"), true);
    EXPECT_EQ(store.value("outputScreen"), QStringLiteral("HDMI-1"));
    EXPECT_EQ(store.value("outputShowsDigitalReadout"), true);
    EXPECT_TRUE(c->flushViewChanges()) << "the window follows on the next frame";
    c->setOutputScreen(QStringLiteral("HDMI-1"));
    EXPECT_FALSE(c->flushViewChanges()) << "the same value again is no change";
}

TEST_F(Views, SettingsFilesCarryTheOutputOnlyWhenItIsNotTheDefault)
{
    start(32'400);
    ASSERT_TRUE(c->save());
    const std::string plain = c->exportedSettings()->encode();
    EXPECT_EQ(plain.find("output"), std::string::npos) << plain;

    c->setOutputWindowVisible(true);
    c->setOutputScreen(QStringLiteral("HDMI-1"));
    ASSERT_TRUE(c->save());
    const SettingsDocument* saved = c->exportedSettings();
    EXPECT_EQ(saved->outputWindowVisible, true);
    EXPECT_EQ(saved->outputScreen, "HDMI-1");
    EXPECT_EQ(saved->outputShowsDigitalReadout, std::nullopt) << "still the default: not written";

    // A file without the fields leaves the output as it is; one with them sets exactly those.
    SettingsDocument older;
    c->load(older);
    EXPECT_TRUE(c->outputWindowVisible());
    EXPECT_EQ(c->outputScreen(), QStringLiteral("HDMI-1"));
    SettingsDocument some;
    some.outputWindowVisible = false;
    some.outputShowsDigitalReadout = true;
    c->load(some);
    EXPECT_FALSE(c->outputWindowVisible());
    EXPECT_EQ(c->outputScreen(), QStringLiteral("HDMI-1"));
    EXPECT_TRUE(c->outputShowsDigitalReadout());
    SettingsDocument primary;
    primary.outputScreen = "";
    c->load(primary);
    EXPECT_EQ(c->outputScreen(), QString());
}

} // namespace
} // namespace tarnwick::controllertest
