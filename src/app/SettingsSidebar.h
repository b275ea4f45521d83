#pragma once
// The settings sidebar: the header with the title and the tab picker, the update banner, the
// scrolling page of the selected tab and the time readout at the foot.
#include "clock/ClockTime.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tarnwick {

class AppearanceTab;
class UpdateChecker;
class OSCTab;
struct ClockFeatures;
class SegmentedControl;
class SettingsTab;
class TimeReadout;
class ChaseControls;
class TimeTab;
class UpdateBanner;

class SettingsSidebar : public QWidget {
    Q_OBJECT

public:
    SettingsSidebar(ClockFeatures& features, UpdateChecker* updates, QWidget* parent = nullptr);

    // One display frame: the readout, the banner and the visible tab from the frame's reading.
    void refresh(const ClockTime::Reading& reading);
    // Shows the selected tab (after the picker or a feature changed it).
    void showSelectedTab();

    TimeTab* timeTab() const { return time_; }
    ChaseControls* chaseControls() const { return chase_; }
    AppearanceTab* appearanceTab() const { return appearance_; }
    SettingsTab* settingsTab() const { return settings_; }
    OSCTab* oscTab() const { return osc_; }
    TimeReadout* readout() const { return readout_; }
    SegmentedControl* tabPicker() const { return tabs_; }
    QScrollArea* scrollArea() const { return scroll_; }
    UpdateBanner* banner() const { return banner_; }

private:
    QWidget* page(QWidget* content);

    ClockFeatures& features_;
    SegmentedControl* tabs_ = nullptr;
    QWidget* bannerBlock_ = nullptr;
    UpdateBanner* banner_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TimeTab* time_ = nullptr;
    ChaseControls* chase_ = nullptr;
    AppearanceTab* appearance_ = nullptr;
    SettingsTab* settings_ = nullptr;
    OSCTab* osc_ = nullptr;
    QList<QWidget*> pages_;
    int shownPage_ = -1;
    TimeReadout* readout_ = nullptr;
};

} // namespace tarnwick
