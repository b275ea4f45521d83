#pragma once
// The Settings tab. Its groups come in a fixed order, each with its own slot, so the parts that
// fill them (video feeds, settings files, update checks) add their widgets without touching the
// others: the "Syphon" group, the "Save Settings" and "Load Settings" buttons, the "Automatically
// check for updates" toggle, then the "About Tarnwick" button.
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace tarnwick {

class RorirEdizov;

class SettingsPage : public QWidget {
    Q_OBJECT

public:
    SettingsPage(RorirEdizov& controller, QWidget* parent = nullptr);

    QVBoxLayout* syphonSlot() const { return syphon_; }
    QVBoxLayout* settingsFileSlot() const { return settingsFile_; }
    QVBoxLayout* updatesSlot() const { return updates_; }
    QPushButton* aboutButton() const { return about_; }

signals:
    void aboutRequested();

private:
    QVBoxLayout* syphon_;
    QVBoxLayout* settingsFile_;
    QVBoxLayout* updates_;
    QPushButton* about_;
};

} // namespace tarnwick
