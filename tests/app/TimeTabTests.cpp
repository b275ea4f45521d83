// The Time tab driven through its widgets, as an operator types and clicks.
#include "AppTestSupport.h"

#include "app/SettingsSidebar.h"
#include "app/TimeReadout.h"
#include "app/TimeTab.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>

namespace tarnwick::apptest {
namespace {

// Tests compare these strings with the complete list of visible notes, so the wording has to match
// the tab exactly and a second visible note also fails the check.
const QString timeMessage = QStringLiteral("Enter hours from 0 to 23 and minutes and seconds from 0 to 59.");
const QString speedMessage = QStringLiteral("Enter a multiplier from 0.01× to 1000×.");

// Drives the tab's fields by name. Typing and pressing Return are separate helpers, so a test can
// look at the clock between editing a field and committing it.
class TimeControls : public AppTest {
protected:
    // Replaces the field's content through key events: the selection is deleted with Backspace
    // before the new text is typed. An empty text therefore leaves the field empty, which the
    // invalid-input cases rely on.
    void type(const char* field, const QString& text)
    {
        QLineEdit* edit = named<QLineEdit>(root(), QString::fromUtf8(field));
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void pressReturn(const char* field)
    {
        QTest::keyClick(named<QLineEdit>(root(), QString::fromUtf8(field)), Qt::Key_Return);
        frame();
    }
    QString text(const char* field) { return named<QLineEdit>(root(), QString::fromUtf8(field))->text(); }
    // The visible red or grey footnotes of the tab, in order.
    QStringList shownNotes()
    {
        QStringList notes;
        // Word wrap is what tells a footnote from the tab's other labels here; a visible label
        // without it is not reported.
        for (QLabel* label : window->content()->sidebar()->timeTab()->findChildren<QLabel*>())
            if (label->isVisible() && label->wordWrap()) notes << label->text();
        return notes;
    }
};

TEST_F(TimeControls, TypingAStartTimeAndPressingReturnStartsPlaybackAndRewritesTheFields)
{
    // 14 × 3600 = 50400 seconds after midnight, so the clock shows 14:00:00 and cannot be mistaken
    // for the 09:05:00 typed below.
    open(14 * 3600.0);
    ASSERT_TRUE(controller().clock().isLive());
    type("Start Hours", QStringLiteral("9"));
    type("Start Minutes", QStringLiteral("5"));
    type("Start Seconds", QStringLiteral("0"));
    // Editing alone changes nothing but the texts.
    EXPECT_TRUE(controller().clock().isLive());
    pressReturn("Start Seconds");

    EXPECT_FALSE(controller().clock().isLive());
    // Exactly one event: rewriting the fields after the start must not start playback a second
    // time. The assertion also guards the index on the next line.
    ASSERT_EQ(events.size(), 1u);
    // 9 × 3600 + 5 × 60 + 0 = 32700 seconds after midnight.
    EXPECT_EQ(events[0], std::make_pair(ClockTime::Event::started, 32700.0));
    EXPECT_EQ(text("Start Hours"), QStringLiteral("09"));
    EXPECT_EQ(text("Start Minutes"), QStringLiteral("05"));
    EXPECT_EQ(text("Start Seconds"), QStringLiteral("00"));
    // Two seconds on the manual time source take the clock from 32700 to 32702, which reads
    // 09:05:02.
    time->advance(2);
    frame();
    EXPECT_EQ(window->content()->sidebar()->readout()->timeLabel()->text(), QStringLiteral("09:05:02"));
    // The play/pause button appears with playback and pauses it.
    QPushButton* pause = named<QPushButton>(root(), QStringLiteral("Pause Playback"));
    ASSERT_TRUE(pause);
    EXPECT_TRUE(pause->isVisible());
    pause->click();
    frame();
    // The same button serves both actions and only its accessible name changes, so a lookup by
    // "Pause Playback" has to happen before the click.
    EXPECT_EQ(pause->accessibleName(), QStringLiteral("Resume Playback"));
    EXPECT_TRUE(window->content()->sidebar()->readout()->statusLabel()->isVisible());
    EXPECT_EQ(window->content()->sidebar()->readout()->statusLabel()->text(), QStringLiteral("Paused"));
}

// The readout's quiet warning comes and goes with the kernel's view of the system clock, read
// when the window appears and every few seconds after.
TEST_F(TimeControls, TheReadoutWarnsWhileTheSystemClockCannotBeTrusted)
{
    open();
    QLabel* warning = window->content()->sidebar()->readout()->clockWarningLabel();
    EXPECT_FALSE(warning->isVisible());
    // The accessor gives a const timer. Casting that away lets the test fire the timeout by name
    // at once instead of waiting for the real interval.
    auto& timer = const_cast<QTimer&>(features().clockSync.timer());
    // The second value is in microseconds: 300,000 becomes the 300 ms in the warning. The third
    // value does not appear in the text.
    clockSync.set(KernelClockStatus{false, 300'000, 900'000});
    QMetaObject::invokeMethod(&timer, "timeout");
    frame();
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), QStringLiteral("System clock not synchronised (estimated error 300 ms)"));
    EXPECT_EQ(warning->textFormat(), Qt::PlainText);
    // A default-constructed status counts as synchronised, so the next timeout has to take the
    // warning away again.
    clockSync.set(KernelClockStatus{});
    QMetaObject::invokeMethod(&timer, "timeout");
    frame();
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(TimeControls, InvalidStartFieldsShowTheMessageAndLeaveTheClockLive)
{
    open();
    struct Case {
        const char *hours, *minutes, *seconds;
    };
    // Hour 24 and minute 60 lie one past their limits; the other two cases are an empty field and
    // a leading space, which the time fields refuse although the speed field accepts one.
    for (const Case& c :
         {Case{"24", "00", "00"}, Case{"12", "60", "00"}, Case{"", "00", "00"}, Case{" 1", "00", "00"}}) {
        SCOPED_TRACE(std::string(c.hours) + ":" + c.minutes + ":" + c.seconds);
        type("Start Hours", QString::fromUtf8(c.hours));
        type("Start Minutes", QString::fromUtf8(c.minutes));
        type("Start Seconds", QString::fromUtf8(c.seconds));
        // Return goes to the minutes field even when the hours are wrong, because a commit from
        // one field judges all three.
        pressReturn("Start Minutes");
        EXPECT_TRUE(controller().clock().isLive());
        EXPECT_EQ(shownNotes(), QStringList{timeMessage});
        // The typed text stays for correction.
        EXPECT_EQ(text("Start Hours"), QString::fromUtf8(c.hours));
    }
    // Checked once after the loop, so it covers all four attempts.
    EXPECT_TRUE(events.empty());
}

TEST_F(TimeControls, SpeedFieldReadsTheLocaleDecimalComma)
{
    // German writes the decimal point as a comma, so "2,5" has to be read as 2.5.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    open(14 * 3600.0);
    type("Speed multiplier", QStringLiteral(" 2,5 "));
    named<QPushButton>(root(), QStringLiteral("Apply speed multiplier"))->click();
    frame();
    // The surrounding spaces are dropped and the accepted value is written back with a point,
    // whatever the locale's own sign.
    EXPECT_EQ(text("Speed multiplier"), QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(controller().clock().speed, 2.5);
    EXPECT_FALSE(controller().clock().isLive());
    ASSERT_EQ(events.size(), 1u);
    // Applying a speed to a live clock starts playback from the time it was showing, 14:00:00 or
    // 50400 seconds.
    EXPECT_EQ(events[0], std::make_pair(ClockTime::Event::started, 50400.0));
    EXPECT_EQ(text("Start Hours"), QStringLiteral("14"));

    // "1e2" would be 100 and in range, so it is refused for its form. "0,009" and "1000,1" are
    // well formed but fall just outside 0.01 to 1000.
    for (const char* bad : {"1e2", "-1", "1,000.5", "", "0,009", "1000,1"}) {
        SCOPED_TRACE(bad);
        type("Speed multiplier", QString::fromUtf8(bad));
        pressReturn("Speed multiplier");
        EXPECT_EQ(shownNotes(), QStringList{speedMessage});
        // A refused entry leaves the multiplier applied earlier in force.
        EXPECT_DOUBLE_EQ(controller().clock().speed, 2.5);
    }
    // A missing leading zero is accepted, and a valid entry also clears the message left by the
    // last bad one.
    type("Speed multiplier", QStringLiteral(",5"));
    pressReturn("Speed multiplier");
    EXPECT_TRUE(shownNotes().isEmpty());
    EXPECT_DOUBLE_EQ(controller().clock().speed, 0.5);
}

TEST_F(TimeControls, StopAtTimeStaysUntickedWhileTheStopFieldsAreInvalid)
{
    open();
    QCheckBox* stop = named<QCheckBox>(root(), QStringLiteral("Stop at Time"));
    ASSERT_TRUE(stop);
    type("Stop Hours", QStringLiteral("24"));
    // The click would normally tick the box; with hour 24 in the fields the tick is taken back and
    // no stop target is set.
    stop->click();
    frame();
    EXPECT_FALSE(stop->isChecked());
    EXPECT_FALSE(controller().stopEnabled());
    EXPECT_FALSE(controller().clock().stopTarget.has_value());
    EXPECT_EQ(shownNotes(), QStringList{timeMessage});

    // Fixed fields arm it; different fields afterwards reveal what is really armed.
    type("Stop Hours", QStringLiteral("10"));
    stop->click();
    frame();
    EXPECT_TRUE(stop->isChecked());
    // 10 × 3600 = 36000, so the untouched minutes and seconds count as zero.
    EXPECT_EQ(controller().clock().stopTarget, 36000.0);
    // Typing alone does not move the armed target: the field says 11 while the clock still stops
    // at 10:00:00, and the note makes that difference visible.
    type("Stop Hours", QStringLiteral("11"));
    frame();
    EXPECT_EQ(shownNotes(), QStringList{QStringLiteral("Active stop time: 10:00:00")});
}

TEST_F(TimeControls, PlayPauseKeepsItsPlaceButIsInertInLiveMode)
{
    open();
    QPushButton* playPause = named<QPushButton>(root(), QStringLiteral("Pause Playback"));
    ASSERT_TRUE(playPause);
    EXPECT_FALSE(playPause->isVisible());
    EXPECT_FALSE(playPause->isEnabled());
    // Measured while the button is hidden and compared once it is shown; if the hidden button gave
    // up its space, the mode control would change width on every switch.
    const int liveWidth = named<QWidget>(root(), QStringLiteral("Mode"))->width();
    button(root(), QStringLiteral("Playback"))->click();
    frame();
    EXPECT_FALSE(controller().clock().isLive());
    EXPECT_TRUE(playPause->isVisible());
    EXPECT_TRUE(playPause->isEnabled());
    EXPECT_EQ(named<QWidget>(root(), QStringLiteral("Mode"))->width(), liveWidth);
}

} // namespace
} // namespace tarnwick::apptest
