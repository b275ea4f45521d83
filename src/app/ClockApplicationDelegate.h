#pragma once
// The application delegate: holds the one update checker for the life of the process and does
// the work of "launching has finished" (the update schedule and the application icon).
#include <QObject>

#include <memory>

namespace tarnwick {

class UpdateChecker;
class PreferencesStore;
class ReleaseSource;
class TimeSource;

class ClockApplicationDelegate : public QObject {
    Q_OBJECT

public:
    // How the program runs: with its main window, or without one (driven over the network).
    enum class Launch { window, headless };

    // Creates the checker on `defaults` with the release service of this build.
    ClockApplicationDelegate(PreferencesStore& defaults, const TimeSource& time, QObject* parent = nullptr);
    // The same with another release source (a local server in tests).
    ClockApplicationDelegate(PreferencesStore& defaults, const TimeSource& time,
                             std::unique_ptr<ReleaseSource> service, QObject* parent = nullptr);
    ~ClockApplicationDelegate() override;

    UpdateChecker* updates() const;

    // Starts or cancels the automatic checks and sets the application icon from the resources
    // (a missing or unreadable icon leaves the default in place). Without a window nobody could
    // see a notice, so a headless program never checks for updates.
    void applicationDidFinishLaunching(Launch launch);

private:
    std::unique_ptr<ReleaseSource> service_;
    std::unique_ptr<UpdateChecker> updates_;
};

} // namespace tarnwick
