#pragma once
// The application: parses the command line, creates the preferences store, the delegate with its
// update checker, migrates the earlier edition's preferences, opens the main window (or runs
// without one) and finishes launching.
#include "app/CommandLine.h"

#include <QObject>

#include <memory>

class QApplication;

namespace tarnwick {

class ClockApplicationDelegate;
class ClockWindow;
class PreferencesStore;
struct ClockFeatures;
class SignalQuit;

class TarnwickApp : public QObject {
    Q_OBJECT

public:
    // The entry point behind main().
    static int run(int argc, char** argv);

    TarnwickApp(const CommandLine& line, std::unique_ptr<PreferencesStore> store);
    ~TarnwickApp() override;

    // Start-up in order: delegate (and checker), migration, main window or the features alone,
    // launching finished, then the settings file named on the command line.
    bool start();

    ClockApplicationDelegate& delegate() const { return *delegate_; }
    ClockWindow* window() const { return window_.get(); }
    // The clock's features, the window's or the headless program's.
    ClockFeatures* features() const;

private:
    bool openSettingsFile(const QString& path);

    CommandLine line_;
    std::unique_ptr<PreferencesStore> store_;
    std::unique_ptr<ClockApplicationDelegate> delegate_;
    std::unique_ptr<ClockWindow> window_;
    std::unique_ptr<ClockFeatures> headless_;
    std::unique_ptr<SignalQuit> signals_;
};

} // namespace tarnwick
