#pragma once
// The main window "Tarnwick": the live preview on the left, the divider, and the settings sidebar
// on the right. It owns the controller for as long as it exists and drives the display tick: one
// clock reading per frame, at most 60 frames a second, feeding the face, the readout and the tabs.
#include "app/SidebarGeometry.h"
#include "clock/ClockTime.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

namespace tarnwick {

class ClockPreview;
class UpdateChecker;
class PreferencesStore;
class ClockController;
class SettingsSidebar;
class SidebarDivider;
class TimeSource;
class UpdateAlert;

// The content below the menu bar: preview, divider and sidebar laid out by SidebarGeometry.
class ClockContent : public QWidget {
    Q_OBJECT

public:
    ClockContent(ClockController& controller, UpdateChecker* updates, QWidget* parent = nullptr);

    void relayout();
    // One display frame.
    void tick();

    sidebar::Layout currentLayout() const { return layout_; }
    ClockPreview* preview() const { return preview_; }
    SidebarDivider* divider() const { return divider_; }
    SettingsSidebar* sidebar() const { return sidebar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void dragChanged(double translation);
    void dragEnded();
    void setPreferred(double width);

    ClockController& controller_;
    ClockPreview* preview_;
    SidebarDivider* divider_;
    SettingsSidebar* sidebar_;
    sidebar::Layout layout_;
};

class ClockWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumContentWidth = 740;
    static constexpr int minimumContentHeight = 480;
    static constexpr int defaultContentWidth = 1030;
    static constexpr int defaultContentHeight = 700;

    ClockWindow(PreferencesStore& store, const TimeSource& time, UpdateChecker* updates,
                QWidget* parent = nullptr);
    ~ClockWindow() override;

    ClockController& controller() const { return *controller_; }
    ClockContent* content() const { return content_; }
    QTimer& displayTimer() { return displayTimer_; }

    // "Check for Updates…": brings this window forward, then asks for a manual check.
    void checkForUpdates();

signals:
    // The window has closed and its controller has stopped its tasks.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();

    std::unique_ptr<ClockController> controller_;
    UpdateChecker* updates_;
    ClockContent* content_;
    UpdateAlert* alert_ = nullptr;
    QTimer displayTimer_;
    bool appeared_ = false;
};

} // namespace tarnwick
