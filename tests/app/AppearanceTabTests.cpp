// The Appearance tab: which items show for which settings, and what its controls store.
#include "AppTestSupport.h"

#include "app/AppStyle.h"
#include "app/ColorWell.h"

#include <QAccessible>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

namespace tarnwick::apptest {
namespace {

// Each test starts with a fresh store and window and the Appearance tab already open. The tests
// act through the controls' spoken names, then check both what the tab shows and what reached the
// store.
class AppearanceControls : public AppTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it fixes the time zone and locale the window is
        // built under. The tab can only be clicked once open() has shown the window.
        AppTest::SetUp();
        open();
        selectTab("Appearance");
    }
    // The lookup finds hidden widgets too, so an item the tab has hidden gives false, while a
    // renamed or duplicated one fails the test.
    bool shown(const char* name) { return named(root(), QString::fromUtf8(name))->isVisible(); }
    // A new reader over the same store the window writes to, so a test sees what was saved and not
    // a value held by a control.
    Preferences stored() { return Preferences(store); }
};

// The steps build on each other in one window, so their order matters: a button can be clicked
// only while it is visible, and "Rounded corners" appears only after "Square".
TEST_F(AppearanceControls, ItemsShowOnlyWithTheSettingsTheyBelongTo)
{
    struct Step {
        const char* action; // a button or check box to click first ("" for none)
        bool tickLayout, rounded, radius, motion, hideAbove, threshold;
    };
    // The last two rows show that choices outlive hiding. Turning the seconds hand off hides its
    // three items; turning it on again brings the threshold straight back, because "Hide seconds
    // hand above" was still checked.
    const Step steps[] = {
        {"", false, false, false, true, true, false},
        {"Square", true, true, false, true, true, false},
        {"Rounded corners", true, true, true, true, true, false},
        {"Hide seconds hand above", true, true, true, true, true, true},
        {"Show seconds hand", true, true, true, false, false, false},
        {"Round", false, false, false, false, false, false},
        {"Show seconds hand", false, false, false, true, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        if (*s.action) {
            QAbstractButton* b = button(root(), QString::fromUtf8(s.action));
            ASSERT_TRUE(b);
            b->click();
            frame();
        }
        EXPECT_EQ(shown("Tick layout"), s.tickLayout);
        EXPECT_EQ(shown("Rounded corners"), s.rounded);
        EXPECT_EQ(shown("Corner radius"), s.radius);
        EXPECT_EQ(shown("Seconds hand motion"), s.motion);
        EXPECT_EQ(shown("Hide seconds hand above"), s.hideAbove);
        EXPECT_EQ(shown("Seconds hand speed threshold"), s.threshold);
    }
    // Hidden items keep their values.
    EXPECT_TRUE(stored().get(prefs::squareRoundedCorners));
    // Read by its raw key, which also pins the name and text under which the shape is saved.
    EXPECT_EQ(store.value(QStringLiteral("faceShape")).toString(), QStringLiteral("Round"));
}

TEST_F(AppearanceControls, ThresholdEntriesAreClampedWhenStored)
{
    // The threshold field is shown only while this box is checked.
    button(root(), QStringLiteral("Hide seconds hand above"))->click();
    frame();
    QLineEdit* field = named<QLineEdit>(root(), QStringLiteral("Seconds hand speed threshold"));
    ASSERT_TRUE(field);
    struct Case {
        const char* typed;
        qint64 stored;
    };
    // Entries are held to 1 to 1000: 0 and -7 both become 1, and 5000 becomes 1000.
    for (const Case& c : {Case{"0", 1}, Case{"5000", 1000}, Case{"30", 30}, Case{"-7", 1}, Case{"abc", 1}}) {
        SCOPED_TRACE(c.typed);
        if (std::string(c.typed) == "abc") // garbage keeps the stored value and shows it again
            store.setValue(QStringLiteral("secondsHandThreshold"), qint64(1));
        // The old text is cleared first, or the typed digits would join those left by the previous
        // case.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(stored().get(prefs::secondsHandThreshold), c.stored);
        // The field must show the value that was stored, so after typing 5000 it reads 1000.
        EXPECT_EQ(field->text(), QString::number(c.stored));
    }
}

TEST_F(AppearanceControls, CaptionsTruncateAndSlidersWriteWholeNumbers)
{
    // 62.7 tells truncation from rounding: the slider and both of its texts must say 62, not 63.
    store.setValue(QStringLiteral("squareFaceSize"), 62.7);
    // The store was written behind the window's back, so the change has to be announced before the
    // next frame can show it.
    controller().noteChange(); // as a hand edit seen by a view
    frame();
    QSlider* size = named<QSlider>(root(), QStringLiteral("Face size"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->value(), 62);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(size);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("62 percent"));
    QStringList captions;
    for (QLabel* label : root()->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith(QStringLiteral("Face size: ")))
            captions << label->text();
    // Comparing the whole list also proves that just one such caption is visible.
    EXPECT_EQ(captions, QStringList{QStringLiteral("Face size: 62%")});
    // Reading the stored value back into the slider writes nothing.
    EXPECT_DOUBLE_EQ(stored().get(prefs::squareFaceSize), 62.7);
    // Moving the slider stores whole numbers.
    size->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The step starts from the slider's own 62, so the result is 63 and not 63.7.
    EXPECT_DOUBLE_EQ(stored().get(prefs::squareFaceSize), 63);
}

// The two captions repeat the sliders' values for sighted users; assistive technology hears the
// value once, from the slider, and passes over the caption.
TEST_F(AppearanceControls, SliderCaptionsAreHiddenFromAssistiveTechnology)
{
    // Both clicks are needed, in this order, before the corner radius slider and its caption are
    // on screen.
    button(root(), QStringLiteral("Square"))->click();
    button(root(), QStringLiteral("Rounded corners"))->click();
    frame();
    const struct {
        const char* slider;
        const char* caption;
        const char* spoken;
    } cases[] = {
        {"Face size", "Face size: 100%", "100 percent"},
        {"Corner radius", "Corner radius: 12%", "12 percent of face width"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        QAccessibleInterface* slider =
            QAccessible::queryAccessibleInterface(named<QSlider>(root(), QString::fromUtf8(c.slider)));
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->text(QAccessible::Value), QString::fromUtf8(c.spoken));
        EXPECT_FALSE(slider->state().invisible);
        QLabel* caption = nullptr;
        // The caption is found by its text on screen, since it has no spoken name to look for.
        for (QLabel* label : root()->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QString::fromUtf8(c.caption)) caption = label;
        ASSERT_TRUE(caption) << c.caption;
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(caption);
        ASSERT_TRUE(heard);
        // The label passed isVisible() above, so this state is hidden from assistive technology
        // alone.
        EXPECT_TRUE(heard->state().invisible);
        EXPECT_EQ(heard->text(QAccessible::Name), QString());
    }
}

TEST_F(AppearanceControls, ColourWellsStoreTheirPickAndThePanelShowsItsPlaceholder)
{
    ColorWell* panel = named<ColorWell>(root(), QStringLiteral("Clock panel colour"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(features().appearance.panelBackground().alpha(), 0);
    // The placeholder depends on the style in use, so the expected grey is chosen the same way:
    // 0.12 on a dark style, 0.95 on a light one.
    const float grey = style::isDark(panel) ? 0.12f : 0.95f;
    EXPECT_EQ(panel->color(), QColor::fromRgbF(grey, grey, grey));

    ColorWell* face = named<ColorWell>(root(), QStringLiteral("Face colour"));
    ASSERT_TRUE(face);
    face->click();
    // The click returns with the chooser still open, which lets the test drive it directly.
    ASSERT_TRUE(face->chooser());
    EXPECT_FALSE(face->chooser()->testOption(QColorDialog::ShowAlphaChannel));
    face->chooser()->setCurrentColor(Qt::white);
    face->chooser()->accept();
    frame();
    EXPECT_EQ(stored().get(prefs::faceColor), QStringLiteral("1.0,1.0,1.0"));
    EXPECT_EQ(face->color(), QColor(Qt::white));
    // The tick colour follows the ink of the new face colour until one is picked.
    EXPECT_EQ(named<ColorWell>(root(), QStringLiteral("Tick colour"))->color(), QColor(Qt::black));
}

// The preview follows the chooser while it is open; Cancel puts back what was there; the panel, tick
// and hand colours can go back to automatic.
TEST_F(AppearanceControls, TheFaceFollowsTheChooserAndColoursCanGoBackToAutomatic)
{
    struct Case {
        const char* well;
        PrefKey<std::string_view> key;
    };
    const Case cases[] = {{"Clock panel colour", prefs::panelColor},
                          {"Tick colour", prefs::tickColor},
                          {"Hand colour", prefs::handColor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.well);
        const QString name = QString::fromUtf8(c.well);
        ColorWell* well = named<ColorWell>(root(), name);
        // The reset button is named after its well, as in "Tick colour: automatic".
        QAbstractButton* automatic = named<QAbstractButton>(root(), name + QStringLiteral(": automatic"));
        ASSERT_TRUE(well && automatic);
        EXPECT_FALSE(automatic->isEnabled()) << "already automatic";

        well->click();
        ASSERT_TRUE(well->chooser());
        // Nothing has been accepted yet; the new current colour alone must reach the store by the
        // next frame.
        well->chooser()->setCurrentColor(Qt::red);
        frame();
        EXPECT_EQ(stored().get(c.key), QStringLiteral("1.0,0.0,0.0")) << "followed while choosing";
        // A second colour before cancelling shows that Cancel goes back to the value from before
        // the chooser opened, not to the red previewed first.
        well->chooser()->setCurrentColor(Qt::blue);
        well->chooser()->reject();
        frame();
        EXPECT_EQ(stored().get(c.key), QString()) << "Cancel puts back the automatic colour";

        // Opening the same well again also checks that a cancelled choice does not stop a later
        // one from being kept.
        well->click();
        well->chooser()->setCurrentColor(Qt::green);
        well->chooser()->accept();
        frame();
        EXPECT_EQ(stored().get(c.key), QStringLiteral("0.0,1.0,0.0"));
        ASSERT_TRUE(automatic->isEnabled());
        automatic->click();
        frame();
        EXPECT_EQ(stored().get(c.key), QString());
        // With the pick removed there is nothing left to reset, so the button is disabled again as
        // at the start.
        EXPECT_FALSE(automatic->isEnabled());
    }
}

} // namespace
} // namespace tarnwick::apptest
