// The "Timecode" group of the Settings tab through its widgets: each control stores its setting
// at once, and the group shows what the controller says (the switch, the rate, the level, the
// status line in red when it is an error).
#include "AppTestSupport.h"

#include "app/AppStyle.h"
#include "app/TimecodeGroup.h"
#include "settings/SettingsDocument.h"
#include "timecode/TimecodeOutput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>

#include <limits>

namespace tarnwick::apptest {
namespace {

class TimecodeTab : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        open(14 * 3600.0);
        selectTab("Settings");
        group = window->findChild<TimecodeGroup*>();
        ASSERT_NE(group, nullptr);
    }
    TimecodeGroup* group = nullptr;
};

TEST_F(TimecodeTab, ControlsStoreTheirSettingsAndShowTheStatus)
{
    EXPECT_EQ(group->title(), QStringLiteral("Timecode"));
    EXPECT_FALSE(group->enabledSwitch()->isChecked());
    EXPECT_EQ(group->ratePicker()->currentText(), QStringLiteral("25 fps"));
    EXPECT_EQ(group->levelField()->value(), -18.0);
    EXPECT_FALSE(group->statusLine()->isVisibleTo(group)) << "no status while off";
    QStringList rates;
    for (int i = 0; i < group->ratePicker()->count(); ++i)
        rates << group->ratePicker()->itemText(i);
    EXPECT_EQ(rates, (QStringList{"24 fps", "25 fps", "29.97 fps drop-frame", "30 fps"}));

    group->ratePicker()->setCurrentIndex(2);
    emit group->ratePicker()->activated(2);
    EXPECT_EQ(store.value("timecodeRate"), QStringLiteral("29.97"));
    group->levelField()->setValue(-12);
    EXPECT_EQ(store.value("timecodeLevel"), -12.0);

    // Whether a PipeWire daemon answers or not, the line says what the controller says: sending,
    // or why not (in red).
    group->enabledSwitch()->click();
    EXPECT_EQ(store.value("timecodeEnabled"), true);
    controller().flushViewChanges();
    const QString status = features().timecode.status();
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(group->statusLine()->text(), status);
    EXPECT_TRUE(group->statusLine()->isVisibleTo(group));
    const bool red =
        group->statusLine()->palette().color(QPalette::WindowText) == style::errorText(group->statusLine());
    EXPECT_EQ(red, status != QStringLiteral("Sending 29.97 fps drop-frame LTC")) << qPrintable(status);

    group->enabledSwitch()->click();
    controller().flushViewChanges();
    EXPECT_FALSE(group->statusLine()->isVisibleTo(group));
    EXPECT_EQ(features().timecode.output().source(), nullptr) << "switched off: the node is withdrawn";
}

// Settings files carry the timecode's settings only where they differ from the defaults.
TEST_F(TimecodeTab, SettingsFilesCarryOnlyWhatDiffersFromTheDefaults)
{
    ASSERT_TRUE(features().files.save());
    EXPECT_EQ(features().files.exported()->encode().find("timecode"), std::string::npos);
    group->ratePicker()->setCurrentIndex(3);
    emit group->ratePicker()->activated(3);
    ASSERT_TRUE(features().files.save());
    const SettingsDocument* saved = features().files.exported();
    EXPECT_EQ(saved->timecodeRate, TimecodeRate::fps30);
    EXPECT_EQ(saved->timecodeEnabled, std::nullopt);
    EXPECT_EQ(saved->timecodeLevel, std::nullopt);
}

// Values the controller changes elsewhere (a settings file) show at once; a level stored out of
// range by hand shows, and is sent, as the nearest one offered.
TEST_F(TimecodeTab, FollowsTheControllerAndKeepsTheLevelInRange)
{
    SettingsDocument file;
    file.timecodeRate = TimecodeRate::fps24;
    file.timecodeLevel = -6;
    features().files.load(file);
    controller().flushViewChanges();
    EXPECT_EQ(group->ratePicker()->currentText(), QStringLiteral("24 fps"));
    EXPECT_EQ(group->levelField()->value(), -6.0);

    store.setValue(QStringLiteral("timecodeLevel"), 12.0);
    EXPECT_EQ(features().timecode.level(), 0.0);
    features().timecode.setLevel(-45);
    EXPECT_EQ(features().timecode.level(), -30.0);
    features().timecode.setLevel(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(features().timecode.level(), -30.0) << "not a number: nothing changes";
}

} // namespace
} // namespace tarnwick::apptest
