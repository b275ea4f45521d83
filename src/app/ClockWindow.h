#pragma once
// The main window "Tarnwick": the live preview on the left, the divider, and the settings sidebar
// on the right. It owns the clock's features for as long as it exists and drives the display tick: one
// clock reading per frame, at most 60 frames a second, feeding the face, the readout, the tabs and
// the output window. The View menu opens the output window and chooses its screen.
#include "app/SidebarGeometry.h"
#include "clock/ClockTime.h"
#include "face/ClockFace.h"

#include <QColor>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace tarnwick {

class ClockOutput;
class ClockPreview;
class UpdateChecker;
class PreferencesStore;
struct ClockFeatures;
class SettingsSidebar;
class SidebarDivider;
class TimeSource;
class UpdateAlert;

// The content below the menu bar: preview, divider and sidebar laid out by SidebarGeometry.
class ClockContent : public QWidget {
    Q_OBJECT

public:
    ClockContent(ClockFeatures& features, UpdateChecker* updates, QWidget* parent = nullptr);

    void relayout();
    // One display frame: one reading for the face, the readout and the tabs, which refresh from the
    // features' changes at most once here. frameShown() passes the frame on.
    void tick();

    sidebar::Layout currentLayout() const { return layout_; }
    ClockPreview* preview() const { return preview_; }
    SidebarDivider* divider() const { return divider_; }
    SettingsSidebar* sidebar() const { return sidebar_; }

signals:
    void frameShown(const tarnwick::ClockTime::Reading& reading, const tarnwick::ClockFace& face,
                    const QColor& panel);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void dragChanged(double translation);
    void dragEnded();
    void setPreferred(double width);

    ClockFeatures& features_;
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
    // 17 ms: at most 60 frames a second (16 ms would be 62.5).
    static constexpr int displayIntervalMs = 17;

    ClockWindow(PreferencesStore& store, const TimeSource& time, UpdateChecker* updates,
                QWidget* parent = nullptr);
    ~ClockWindow() override;

    ClockFeatures& features() const { return *features_; }
    ClockContent* content() const { return content_; }
    ClockOutput& output() const { return *output_; }
    QTimer& displayTimer() { return displayTimer_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* clockMenu() const { return clockMenu_; }
    QMenu* recentMenu() const { return recentMenu_; }

    // Asked when the window closes with unsaved changes to the open settings file: save, discard or
    // cancel (tests answer it themselves).
    enum class UnsavedAnswer { save, discard, cancel };
    using UnsavedPrompt = std::function<UnsavedAnswer(QWidget* parent, const QString& file)>;
    void setUnsavedPrompt(UnsavedPrompt prompt) { unsavedPrompt_ = std::move(prompt); }
    QMenu* outputScreenMenu() const { return screenMenu_; }

    // "Check for Updates…": brings this window forward, then asks for a manual check.
    void checkForUpdates();

signals:
    // The window has closed and its features have stopped their tasks.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildFileMenu();
    void buildClockMenu();
    void buildViewMenu();
    void refreshRecentMenu();
    // The title names the open settings file and marks unsaved changes.
    void refreshTitle();
    class SettingsFileControls* fileControls() const;
    // The View menu's checks and the screen list follow the settings and the connected screens.
    void refreshViewMenu();

    std::unique_ptr<ClockFeatures> features_;
    UpdateChecker* updates_;
    ClockContent* content_;
    std::unique_ptr<ClockOutput> output_;
    QMenu* viewMenu_ = nullptr;
    QMenu* clockMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    UnsavedPrompt unsavedPrompt_;
    QAction* showOutput_ = nullptr;
    QMenu* screenMenu_ = nullptr;
    QAction* showReadout_ = nullptr;
    QAction* showBadges_ = nullptr;
    QStringList screenMenuKey_; // what the screen list was last built from
    UpdateAlert* alert_ = nullptr;
    QTimer displayTimer_;
    bool appeared_ = false;
};

} // namespace tarnwick
