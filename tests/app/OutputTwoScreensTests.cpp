// The output window on a desk with two screens side by side, DP-1 (1920 × 1080, primary) and HDMI-1
// (1280 × 720), as Qt's offscreen platform lays them out from tests/app/data/two-screens.json. The
// View menu opens it on a chosen screen; the choice survives a restart through the preferences;
// screens going and coming are played through the same handler Qt's screenAdded and screenRemoved
// call, since the offscreen platform cannot unplug a screen.
#include "AppTestSupport.h"
#include "EventLoop.h"

#include "app/ClockOutput.h"
#include "app/OutputWindow.h"
#include "app/StateBadgeOverlay.h"
#include "controller/OutputSettings.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace {

// Before the test program's main() makes the application: two screens instead of one.
const bool twoScreens = [] {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + TARNWICK_TWO_SCREENS);
    return true;
}();

} // namespace

namespace tarnwick::apptest {
namespace {

QScreen* screenNamed(const QString& name)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name) return s;
    return nullptr;
}

QAction* menuItem(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

class Output : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(twoScreens);
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the offscreen platform did not read the layout";
        dp = screenNamed(QStringLiteral("DP-1"));
        hdmi = screenNamed(QStringLiteral("HDMI-1"));
        ASSERT_TRUE(dp && hdmi);
        ASSERT_EQ(QGuiApplication::primaryScreen(), dp);
    }

    ClockOutput& output() { return window->output(); }
    OutputWindow* shown()
    {
        return output().isShown() && output().window()->isVisible() ? output().window() : nullptr;
    }
    QAction* viewItem(const char* text) { return menuItem(window->viewMenu(), QString::fromUtf8(text)); }
    QAction* screenItem(const QString& text)
    {
        emit window->outputScreenMenu()->aboutToShow();
        return menuItem(window->outputScreenMenu(), text);
    }

    // The window fills `screen` and sits on it.
    void expectFills(QScreen* screen)
    {
        OutputWindow* w = shown();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->screen(), screen);
        EXPECT_EQ(w->geometry(), screen->geometry());
        EXPECT_TRUE(w->isFullScreen());
        EXPECT_EQ(output().screen(), screen);
    }

    QScreen* dp = nullptr;
    QScreen* hdmi = nullptr;
};

TEST_F(Output, OpensFullScreenOnTheScreenChosenInTheViewMenu)
{
    open();
    EXPECT_FALSE(shown()) << "closed by default";
    EXPECT_EQ(viewItem("Show Output Window")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    EXPECT_EQ(menuTexts(window->outputScreenMenu()),
              (QStringList{"Primary Screen", "DP-1 (1920 × 1080)", "HDMI-1 (1280 × 720)"}));
    EXPECT_TRUE(screenItem(QStringLiteral("Primary Screen"))->isChecked());

    screenItem(QStringLiteral("HDMI-1 (1280 × 720)"))->trigger();
    EXPECT_FALSE(shown()) << "choosing a screen does not open the window";
    viewItem("Show Output Window")->trigger();
    frame();
    expectFills(hdmi);
    EXPECT_TRUE(viewItem("Show Output Window")->isChecked());
    EXPECT_TRUE(screenItem(QStringLiteral("HDMI-1 (1280 × 720)"))->isChecked());
    EXPECT_EQ(store.value("outputWindowVisible"), true);
    EXPECT_EQ(store.value("outputScreen"), QStringLiteral("HDMI-1"));

    // Moving it while open, then back to whichever screen is primary.
    screenItem(QStringLiteral("DP-1 (1920 × 1080)"))->trigger();
    expectFills(dp);
    screenItem(QStringLiteral("HDMI-1 (1280 × 720)"))->trigger();
    expectFills(hdmi);
    screenItem(QStringLiteral("Primary Screen"))->trigger();
    expectFills(dp);
    EXPECT_EQ(store.value("outputScreen"), QString());

    viewItem("Show Output Window")->trigger();
    EXPECT_FALSE(shown());
    EXPECT_EQ(store.value("outputWindowVisible"), false);
}

TEST_F(Output, ReopensOnItsScreenWithItsReadoutAfterARestart)
{
    open();
    screenItem(QStringLiteral("HDMI-1 (1280 × 720)"))->trigger();
    viewItem("Show Digital Readout on Output")->trigger();
    viewItem("Show Output Window")->trigger();
    expectFills(hdmi);
    EXPECT_TRUE(output().window()->readoutShown());

    // Quitting with the output open leaves it open for the next start.
    window->close();
    window.reset();
    EXPECT_EQ(store.value("outputWindowVisible"), true);

    open();
    expectFills(hdmi);
    EXPECT_TRUE(output().window()->readoutShown());
    EXPECT_TRUE(viewItem("Show Output Window")->isChecked());
    EXPECT_TRUE(viewItem("Show Digital Readout on Output")->isChecked());
}

TEST_F(Output, FollowsItsScreenAwayAndBackAndWaitsOutTheLastScreenGoing)
{
    store.setValue("outputWindowVisible", true);
    store.setValue("outputScreen", QStringLiteral("HDMI-1"));
    open();
    expectFills(hdmi);

    struct Step {
        const char* what;
        QList<QScreen*> screens;
        QScreen* on; // null: not shown
    };
    const Step steps[] = {
        {"HDMI-1 unplugged: the primary screen", {dp}, dp},
        {"HDMI-1 back: its own screen again", {dp, hdmi}, hdmi},
        {"every screen gone (only Qt's placeholder): hidden", {}, nullptr},
        {"a screen back, not its own: the primary", {dp}, dp},
        {"its own screen back", {dp, hdmi}, hdmi},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        output().screensChanged(s.screens);
        frame(); // the display tick goes on whatever happens to the screens
        if (s.on) {
            expectFills(s.on);
        } else {
            EXPECT_FALSE(shown());
        }
        // Whatever the screens do, the operator's choice stands.
        EXPECT_EQ(store.value("outputWindowVisible"), true);
        EXPECT_EQ(store.value("outputScreen"), QStringLiteral("HDMI-1"));
    }

    // While its screen is away, the menu says where it belongs.
    output().screensChanged({dp});
    QAction* waiting = screenItem(QStringLiteral("HDMI-1 (not connected)"));
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->isChecked());
    EXPECT_FALSE(waiting->isEnabled());
}

TEST_F(Output, EscapeOrADoubleClickInItClosesIt)
{
    store.setValue("outputWindowVisible", true);
    open();
    ASSERT_TRUE(shown());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(shown()) << "Escape in the main window leaves the output alone";
    QTest::keyClick(output().window(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(shown()) << "only a plain Escape closes it";

    QTest::keyClick(output().window(), Qt::Key_Escape);
    EXPECT_FALSE(shown());
    EXPECT_EQ(store.value("outputWindowVisible"), false);
    EXPECT_FALSE(viewItem("Show Output Window")->isChecked());

    viewItem("Show Output Window")->trigger();
    ASSERT_TRUE(shown());
    QTest::mouseDClick(output().window(), Qt::LeftButton);
    EXPECT_FALSE(shown());
    EXPECT_EQ(store.value("outputWindowVisible"), false);

    // The key that opens it closes it while it has the focus.
    viewItem("Show Output Window")->trigger();
    ASSERT_TRUE(shown());
    QTest::keyClick(output().window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(shown());
}

TEST_F(Output, TheDesktopsCloseClosesItButQuittingLeavesItForTheNextStart)
{
    store.setValue("outputWindowVisible", true);
    open();
    ASSERT_TRUE(shown());
    // Quitting closes every window; the output never refuses, or the program would not end.
    QCloseEvent quitting;
    QApplication::sendEvent(output().window(), &quitting);
    EXPECT_TRUE(quitting.isAccepted());
    EXPECT_EQ(store.value("outputWindowVisible"), true);

    frame();
    viewItem("Show Output Window")->trigger(); // off and on again from the menu
    viewItem("Show Output Window")->trigger();
    ASSERT_TRUE(shown());
    // The desktop's own close (its shortcut or a close button) is the operator closing it.
    QCloseEvent fromDesktop;
    QSpontaneKeyEvent::setSpontaneous(&fromDesktop);
    QApplication::instance()->notify(output().window(), &fromDesktop);
    EXPECT_TRUE(fromDesktop.isAccepted());
    EXPECT_FALSE(shown());
    EXPECT_EQ(store.value("outputWindowVisible"), false);
}

TEST_F(Output, ThePointerHidesAfterTwoSecondsWithoutMovement)
{
    store.setValue("outputWindowVisible", true);
    open();
    OutputWindow* w = shown();
    ASSERT_TRUE(w);
    QTimer& idle = w->idleCursorTimer();
    EXPECT_EQ(idle.interval(), 2000);
    EXPECT_TRUE(idle.isActive());
    EXPECT_NE(w->cursor().shape(), Qt::BlankCursor);

    idle.setInterval(10); // the same timer, without waiting two seconds
    idle.start();
    ASSERT_TRUE(test::waitUntil([&] { return w->cursor().shape() == Qt::BlankCursor; }, 2000));

    QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), w->mapToGlobal(QPointF(100, 100)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    EXPECT_NE(w->cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(idle.isActive());
}

TEST_F(Output, SettingsFileOpensAndPlacesIt)
{
    // A settings file that names the output's settings applies them through the controller; the
    // window follows on the next frame.
    open();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": 1, "color": [0.1, 0.1, 0.1], "hands": "Classic", "ticks": "All",
                   "numerals": "Arabic", "isLive": true, "startingTime": 0, "speed": 1,
                   "direction": "Forward", "stopEnabled": false, "stopTime": 0,
                   "outputWindowVisible": true, "outputScreen": "HDMI-1",
                   "outputShowsDigitalReadout": true})");
    file.close();
    ASSERT_TRUE(features().files.loadFile(path));
    frame();
    expectFills(hdmi);
    EXPECT_TRUE(output().window()->readoutShown());
}

} // namespace
} // namespace tarnwick::apptest

namespace tarnwick::apptest {
namespace {

// How many pixels of the badge plate's colour the output window shows in its top-left corner.
int platePixels(ClockOutput& output)
{
    const QImage shot = output.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor plate = StateBadgeOverlay::plateColor();
    int count = 0;
    for (int y = 0; y < shot.height() / 5; ++y)
        for (int x = 0; x < shot.width() / 2; ++x)
            if (QColor(shot.pixel(x, y)) == plate) ++count;
    return count;
}

// The output window shows the clock's state in badges when asked: nothing at 1x, the speed at 2x,
// "Paused" while paused; and nothing at all while the badges are off.
TEST_F(Output, ShowsTheClocksStateInBadges)
{
    open();
    viewItem("Show Output Window")->trigger();
    frame();
    ASSERT_TRUE(shown());
    ClockOutput& output = window->output();

    controller().setSpeedText(QStringLiteral("2"));
    controller().applySpeed();
    controller().setMode(false);
    frame();
    EXPECT_EQ(platePixels(output), 0) << "badges are off by default";

    viewItem("Show Clock State on Output")->trigger();
    EXPECT_TRUE(features().output.showsStateBadges());
    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList badges;
    };
    const Step steps[] = {
        {"playback at 2x", [] {}, {QStringLiteral("2\u00D7")}},
        {"paused", [&] { controller().togglePlayback(true); }, {QStringLiteral("Paused")}},
        {"live at 1x", [&] { controller().setMode(true); }, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        frame();
        EXPECT_EQ(output.badges()->badges(), s.badges);
        if (s.badges.isEmpty())
            EXPECT_EQ(platePixels(output), 0);
        else
            EXPECT_GT(platePixels(output), 200) << "a plate drawn on the output";
    }
    features().output.setWindowVisible(false);
    window->output().sync();
}

} // namespace
} // namespace tarnwick::apptest
