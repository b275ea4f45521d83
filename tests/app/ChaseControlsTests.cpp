// The Time tab's chase controls through their widgets: the switch sits in the mode row, each
// control stores its setting at once, and the status line shows what the chase says.
#include "AppTestSupport.h"

#include "app/ChaseControls.h"
#include "app/SegmentedControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>

namespace tarnwick::apptest {
namespace {

// Drives the chase controls through their widgets in a window that AppTest opens, then checks both
// the stored settings and the chase feature behind them. SetUp opens the window, selects the Time
// tab and finds the controls, in that order. Where the test changes the feature, it calls
// refresh() before it reads the widgets again.
class ChaseTab : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        open(14 * 3600.0);
        selectTab("Time");
        controls = window->findChild<ChaseControls*>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use the
        // pointer without checking it.
        ASSERT_NE(controls, nullptr);
    }
    ChaseControls* controls = nullptr;
};

TEST_F(ChaseTab, TheSwitchBesideTheModePickerAndItsSettings)
{
    QCheckBox* chase = controls->chaseSwitch();
    EXPECT_EQ(chase->text(), QStringLiteral("Chase LTC"));
    const auto beside = chase->parentWidget()->findChildren<SegmentedControl*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(beside.size(), 1) << "in the mode row";
    EXPECT_EQ(beside.front()->accessibleName(), QStringLiteral("Mode"));
    EXPECT_FALSE(chase->isChecked());
    // isVisibleTo() asks about visibility relative to the details, so the answer does not depend
    // on whether their own ancestors are shown.
    EXPECT_FALSE(controls->statusLine()->isVisibleTo(controls->details())) << "no status while off";
    EXPECT_EQ(controls->sourcePicker()->itemText(0), QStringLiteral("None"));
    EXPECT_EQ(controls->freewheelField()->value(), 1.0);

    controls->freewheelField()->setValue(2.5);
    EXPECT_EQ(store.value("timecodeChaseFreewheel"), 2.5);
    features().chase.setSource(QStringLiteral("Desk In 1"));
    controls->refresh();
    EXPECT_EQ(controls->sourcePicker()->currentText(), QStringLiteral("Desk In 1"))
        << "remembered while away";
    controls->sourcePicker()->setCurrentIndex(0);
    // Qt emits activated only for a user's choice, not for setCurrentIndex(), so the test emits it
    // to stand in for picking None.
    emit controls->sourcePicker()->activated(0);
    EXPECT_EQ(features().chase.source(), QString());

    chase->click();
    EXPECT_TRUE(features().chase.enabled());
    EXPECT_EQ(store.value("timecodeChaseEnabled"), true);
    controls->refresh();
    EXPECT_FALSE(features().chase.status().isEmpty());
    EXPECT_EQ(controls->statusLine()->text(), features().chase.status());
    EXPECT_TRUE(controls->statusLine()->isVisibleTo(controls->details()));
    chase->click();
    EXPECT_FALSE(features().chase.enabled());
}

} // namespace
} // namespace tarnwick::apptest
