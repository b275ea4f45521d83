#pragma once
// The Settings tab. Its groups come in a fixed order, each with its own slot, so the parts that
// fill them (video feeds and timecode, settings files, update checks) add their widgets without
// touching the others: the "Video Feeds" and "Timecode" groups, the "Save Settings" and "Load
// Settings" buttons, the "Automatically check for updates" toggle, then the "About Tarnwick" button.
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace tarnwick {

struct ClockFeatures;
class UpdateChecker;

class SettingsTab : public QWidget {
    Q_OBJECT

public:
    // Each group gets its own feature; `updates` may be absent (no update checks).
    SettingsTab(ClockFeatures& features, UpdateChecker* updates, QWidget* parent = nullptr);

    QVBoxLayout* videoFeedsSlot() const { return videoFeeds_; }
    QVBoxLayout* settingsFileSlot() const { return settingsFile_; }
    QVBoxLayout* updatesSlot() const { return updates_; }
    QPushButton* aboutButton() const { return about_; }

signals:
    void aboutRequested();

private:
    QVBoxLayout* videoFeeds_;
    QVBoxLayout* settingsFile_;
    QVBoxLayout* updates_;
    QPushButton* about_;
};

} // namespace tarnwick
