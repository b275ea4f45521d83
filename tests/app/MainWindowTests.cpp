// The main window's frame: the divider, the About window, the menus and closing.
#include "AppTestSupport.h"

#include "app/AboutTarnwick.h"
#include "app/ClockPreview.h"
#include "app/SettingsSidebar.h"
#include "app/SidebarDivider.h"
#include "app/TimeTab.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>

namespace tarnwick::apptest {
namespace {

// Exercises the main window from outside, with synthetic mouse, keyboard, menu and accessibility
// input, and compares the widgets with the stored settings and the controller's state. Each test
// calls open() itself, so it can first put values in the store for the window to find. The drag
// helper keeps the press position between calls, so a drag has to begin with a press. Where a test
// changes the controller directly, frame() comes before the check of the widgets. Time moves by
// time->advance(), which lets the clock tests expect exact seconds.
class MainWindow : public AppTest {
protected:
    SidebarDivider* divider() { return window->content()->divider(); }
    int sidebarWidth() { return window->content()->sidebar()->width(); }
    bool storesWidth() { return store.contains(QStringLiteral("settingsSidebarWidth")); }
    // With nothing stored this gives -1, which matches no width the tests expect, so a missing
    // value shows up as a failed comparison.
    double storedWidth() { return store.readReal(QStringLiteral("settingsSidebarWidth")).value_or(-1); }

    // The pointer `x` to the right of where the drag began; the divider itself moves as it goes.
    void mouse(QEvent::Type type, double x, Qt::MouseButtons buttons)
    {
        // Only the press sets the origin, and it is kept in window coordinates because the divider
        // moves under the pointer. Later offsets count from this point, not from the previous
        // event.
        if (type == QEvent::MouseButtonPress) pressedAt = divider()->mapTo(window.get(), QPointF(5, 100));
        const QPointF scene = pressedAt + QPointF(x, 0);
        // Mapped afresh for each event: once the divider has moved, the same window point lies
        // elsewhere inside it.
        const QPointF inDivider = divider()->mapFrom(window.get(), scene);
        QMouseEvent event(type, inDivider, scene, divider()->mapToGlobal(inDivider), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(divider(), &event);
    }
    QPointF pressedAt;
    void resizeContent(int w, int h)
    {
        // The menu bar's height is added so that w and h describe the content below it, not the
        // whole window.
        window->resize(w, h + window->menuBar()->height());
        QApplication::processEvents();
    }
};

TEST_F(MainWindow, OpensAtTheDefaultSizeAndNeverShrinksBelowTheMinimum)
{
    open();
    EXPECT_EQ(window->content()->size(), QSize(1030, 700));
    EXPECT_EQ(sidebarWidth(), 440);
    // Of the 1030 points, 440 go to the sidebar and 580 to the preview, which leaves 10 between
    // them.
    EXPECT_EQ(window->content()->preview()->width(), 580);
    EXPECT_DOUBLE_EQ(window->content()->currentLayout().face, 532);
    // Far below the minimum in both directions, so the window has to refuse the size rather than
    // take it.
    resizeContent(200, 100);
    EXPECT_GE(window->content()->width(), 740);
    EXPECT_GE(window->content()->height(), 480);
}

TEST_F(MainWindow, DraggingTheDividerStoresTheWidthOnlyOnRelease)
{
    open();
    mouse(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    mouse(QEvent::MouseMove, -60, Qt::LeftButton);
    mouse(QEvent::MouseMove, -100, Qt::LeftButton);
    // Moving left widens the sidebar: 440 + 100 = 540. The earlier move to -60 is replaced, not
    // added, or this would be 600.
    EXPECT_EQ(sidebarWidth(), 540);
    EXPECT_EQ(features().sidebar.dragOrigin(), 440.0);
    EXPECT_FALSE(storesWidth()) << "written during the drag";
    mouse(QEvent::MouseButtonRelease, -100, Qt::NoButton);
    EXPECT_DOUBLE_EQ(storedWidth(), 540);
    // The release must also clear the drag state, or the dragged width would outlive the drag.
    EXPECT_FALSE(features().sidebar.draggedWidth());
    EXPECT_FALSE(features().sidebar.dragOrigin());

    // Far to the right stops at the minimum, and that is what is stored.
    mouse(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    // The drag starts from 540, so 300 to the right would ask for 240, which is below the minimum
    // of 336.
    mouse(QEvent::MouseMove, 300, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 300, Qt::NoButton);
    EXPECT_EQ(sidebarWidth(), 336);
    EXPECT_DOUBLE_EQ(storedWidth(), 336);
}

TEST_F(MainWindow, AClickWithoutMovementStoresNothing)
{
    // Stored before open(), so the window finds a remembered width when it is built.
    store.setValue(QStringLiteral("settingsSidebarWidth"), 600.0);
    open();
    resizeContent(740, 480);
    // The sidebar may take all but 250 points of the content: 740 - 250 = 490 here, and 1030 - 250
    // = 780 in the accessibility test below.
    EXPECT_EQ(sidebarWidth(), 490);
    mouse(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 0, Qt::NoButton);
    // The narrow window clamps what is shown, never what is stored: widening restores it.
    EXPECT_DOUBLE_EQ(storedWidth(), 600);
    resizeContent(1200, 700);
    EXPECT_EQ(sidebarWidth(), 600);
}

TEST_F(MainWindow, TheDividerIsAnAdjustableValueForAssistiveTechnology)
{
    open();
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(divider());
    ASSERT_TRUE(a11y);
    ASSERT_TRUE(a11y->valueInterface());
    ASSERT_TRUE(a11y->actionInterface());
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("Settings sidebar width"));
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("440 points"));

    a11y->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // One step is 24 points: 440 becomes 464, and the two steps down that follow give 440 and then
    // 416.
    EXPECT_DOUBLE_EQ(storedWidth(), 464);
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("464 points"));
    a11y->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    a11y->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(storedWidth(), 416);

    // At the bound an increment stays at the bound (1030 wide: 780).
    a11y->valueInterface()->setCurrentValue(5000.0);
    // The limited value is stored, not the 5000 that was asked for.
    EXPECT_DOUBLE_EQ(storedWidth(), 780);
    a11y->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(storedWidth(), 780);
    EXPECT_EQ(sidebarWidth(), 780);
}

TEST_F(MainWindow, AboutTarnwickOpensOneWindow)
{
    open();
    QAction* about = nullptr;
    // Searches all descendants of the menu bar, so the test does not depend on which menu holds
    // the entry.
    for (QAction* action : window->menuBar()->findChildren<QAction*>())
        if (action->text() == QStringLiteral("About Tarnwick")) about = action;
    ASSERT_TRUE(about);
    about->trigger();
    // Triggered a second time while the window is open; this must not create another one.
    about->trigger();
    button(root(), QStringLiteral("Time"))->click();
    int count = 0;
    // Counts the real top-level widgets, because instance() hands back a single pointer and could
    // not reveal a second window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<AboutTarnwick*>(w) && w->isVisible()) ++count;
    EXPECT_EQ(count, 1);
    AboutTarnwick* shown = AboutTarnwick::instance();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("About Tarnwick"));
    EXPECT_GE(shown->width(), 320);
    // The Settings tab's button brings the same window forward.
    window->content()->sidebar()->settingsTab();
    AboutTarnwick::present(window.get());
    EXPECT_EQ(AboutTarnwick::instance(), shown);
    shown->close();
    QApplication::processEvents();
}

TEST_F(MainWindow, AboutShowsEachSiteOnceAndClosesWithEscapeOrCtrlW)
{
    AboutTarnwick::Info info;
    info.credit = QStringLiteral("Made for stage managers");
    info.website = QStringLiteral("https://tarnwick.app");
    // Differs from the website only by the final slash, so both count as one site, and two links
    // are expected from three addresses.
    info.developer = QStringLiteral("https://tarnwick.app/");
    info.support = QStringLiteral("https://help.tarnwick.app");
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        auto* about = new AboutTarnwick(info, nullptr);
        // Becomes null if the window is deleted as it closes, so the test can tell that case from
        // a window that is merely hidden.
        QPointer<AboutTarnwick> alive(about);
        about->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
        about->activateWindow();
        QStringList links;
        for (QLabel* label : about->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("<a href"))) links << renderedText(label);
        EXPECT_EQ(links, (QStringList{QStringLiteral("tarnwick.app"),
                                      QStringLiteral("Support at help.tarnwick.app")}));
        QTest::keyClick(about, keys[0].key(), keys[0].keyboardModifiers());
        QApplication::processEvents();
        EXPECT_TRUE(!alive || !alive->isVisible());
        // Deletes the window if closing only hid it; if it is already gone the pointer is null,
        // and deleting null does nothing.
        delete alive.data();
    }
}

TEST(AboutTarnwickText, VersionLineOnlyWithVersionAndBuild)
{
    AboutTarnwick::Info info;
    info.version = QStringLiteral("2.1");
    info.build = QStringLiteral("40");
    EXPECT_EQ(AboutTarnwick::versionLine(info), QStringLiteral("Version 2.1 (build 40)"));
    info.build.reset();
    EXPECT_FALSE(AboutTarnwick::versionLine(info));
    // A null string counts as missing just as an unset optional does.
    info.build = QString();
    EXPECT_FALSE(AboutTarnwick::versionLine(info));
    // The build is put back first, so that the version is the only thing missing in the next
    // check.
    info.build = QStringLiteral("40");
    info.version.reset();
    EXPECT_FALSE(AboutTarnwick::versionLine(info));

    EXPECT_EQ(AboutTarnwick::linkText(QStringLiteral("https://tarnwick.app"), false),
              QStringLiteral("tarnwick.app"));
    EXPECT_EQ(AboutTarnwick::linkText(QStringLiteral("https://tarnwick.app/about"), false),
              QStringLiteral("tarnwick.app"));
    // Only the host is kept, without path or query; passing true puts "Support at" in front of it.
    EXPECT_EQ(AboutTarnwick::linkText(QStringLiteral("https://support.tarnwick.app/x?y"), true),
              QStringLiteral("Support at support.tarnwick.app"));
}

TEST_F(MainWindow, ClosingTheWindowStopsTheControllersTasks)
{
    open();
    ASSERT_TRUE(controller().isViewActive());
    bool closed = false;
    QObject::connect(window.get(), &ClockWindow::closed, [&] { closed = true; });
    window->close();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(controller().isViewActive());
    EXPECT_FALSE(window->displayTimer().isActive());
}

TEST_F(MainWindow, TheTabPickerSelectsTheControllersTab)
{
    open();
    // Goes through the enum's own list, so a tab added there is tested without a change here.
    for (const auto& [tab, text] : EnumCases<SidebarState::Tab>::list) {
        selectTab(std::string(text).c_str());
        EXPECT_EQ(features().sidebar.selectedTab(), tab);
    }
    // The arrow keys move along the picker.
    QTest::keyClick(button(root(), QStringLiteral("OSC")), Qt::Key_Left);
    // Settings is expected directly to the left of OSC in the picker.
    EXPECT_EQ(features().sidebar.selectedTab(), SidebarState::Tab::settings);
    // A change made by the controller itself (a failed save selects the Time tab) shows too.
    features().sidebar.setSelectedTab(SidebarState::Tab::time);
    frame();
    EXPECT_TRUE(window->content()->sidebar()->timeTab()->isVisible());
}

} // namespace
} // namespace tarnwick::apptest

namespace tarnwick::apptest {
namespace {

// Looks only at the menu's own actions, not at submenus, and gives null when no text matches, so
// callers can also use it to test that an entry exists.
QAction* clockAction(ClockWindow& window, const QString& text)
{
    for (QAction* a : window.clockMenu()->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// The show keys from the Clock menu: Space pauses and resumes, Ctrl+R restarts, Ctrl+L goes live;
// in a text field the same keys are typing.
TEST_F(MainWindow, ShowKeysDriveTheClockButNeverWhileTypingInAField)
{
    open();
    window->activateWindow();
    // Qt delivers keyboard focus and window shortcuts only in the active window, so the key
    // presses below depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const char* item : {"Play/Pause", "Restart at Starting Time", "Set and Hold", "Go Live"})
        EXPECT_TRUE(clockAction(*window, QString::fromUtf8(item))) << item;
    controller().setMode(false);
    QWidget* picker = button(root(), QStringLiteral("Time"));
    picker->setFocus();
    const auto paused = [&] { return controller().currentReading().isPaused; };
    // Space would normally press the focused button; here it has to reach the clock instead.
    QTest::keyClick(picker, Qt::Key_Space);
    EXPECT_TRUE(paused());
    QTest::keyClick(picker, Qt::Key_Space);
    EXPECT_FALSE(paused());

    selectTab("OSC");
    auto* message = named<QLineEdit>(root(), QStringLiteral("Custom OSC message"));
    ASSERT_TRUE(message);
    message->setFocus();
    // Keeps the clock's whole state for comparison, so a pause, a restart or a switch to live
    // would each show up as a difference.
    const ClockTime before = controller().clock();
    // The text contains a space, which must be typed into the field and not pause the clock.
    QTest::keyClicks(message, QStringLiteral("/cue 1"));
    QTest::keyClick(message, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(message, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(message->text(), QStringLiteral("/cue 1"));
    EXPECT_EQ(controller().clock(), before) << "no key reached the clock";

    picker = button(root(), QStringLiteral("OSC"));
    picker->setFocus();
    time->advance(5);
    // Cleared so that the count below covers only what the restart reports.
    events.clear();
    QTest::keyClick(picker, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(controller().clock().isLive());
    QTest::keyClick(picker, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(controller().clock().isLive());
}

TEST_F(MainWindow, SetAndHoldWaitsPausedAtTheTimeForTheNextPlay)
{
    open();
    controller().setStartTime(TimeFields::fromSeconds(10 * 3600));
    frame(); // the fields show it
    button(root(), QStringLiteral("Set and Hold"))->click();
    frame();
    time->advance(30);
    ClockTime::Reading r = controller().currentReading();
    EXPECT_FALSE(controller().clock().isLive());
    EXPECT_TRUE(r.isPaused);
    // The 30 seconds that passed have not moved the reading from 10 * 3600 = 36000.
    EXPECT_EQ(r.seconds, 36'000.0) << "held at the set time";
    EXPECT_EQ(events, (std::vector<std::pair<ClockTime::Event, double>>{{ClockTime::Event::started, 36'000},
                                                                        {ClockTime::Event::paused, 36'000}}));
    clockAction(*window, QStringLiteral("Play/Pause"))->trigger();
    time->advance(2);
    r = controller().currentReading();
    EXPECT_FALSE(r.isPaused);
    // Counts only the 2 seconds since play: the 30 spent waiting are not made up.
    EXPECT_EQ(r.seconds, 36'002.0);
}

TEST_F(MainWindow, ThePlaceAndSizeOfTheWindowAreKept)
{
    open();
    // A place and size the screen can hold: a remembered geometry that does not fit is fitted to the
    // screen on the way back, so only one inside it must come back exactly.
    const QRect screen = window->screen()->availableGeometry();
    const QRect opened = window->geometry();
    // Takes the larger of the two minimums in each direction and adds a little, so the window is
    // not forced to grow beyond the size the test asks for.
    const QSize size = window->minimumSize().expandedTo(window->minimumSizeHint()) + QSize(20, 10);
    ASSERT_TRUE(screen.width() >= size.width() + 40 && screen.height() >= size.height() + 30)
        << "the test screen cannot hold the window away from its corner";
    const QRect chosen(screen.topLeft() + QPoint(40, 30), size);
    // If the two were equal, the final check would pass even when nothing had been remembered.
    ASSERT_NE(chosen, opened) << "the window opened where the test would move it";
    window->setGeometry(chosen);
    // Read back rather than assumed, so the final comparison uses the geometry the window really
    // had when it closed.
    const QRect placed = window->geometry();
    ASSERT_TRUE(screen.contains(placed)) << "the test placed the window off the screen";
    window->close();
    // Destroys the window, so that the next open() cannot simply show the old one in its old
    // place.
    window.reset();
    open();
    EXPECT_EQ(window->geometry(), placed);
}

} // namespace
} // namespace tarnwick::apptest
