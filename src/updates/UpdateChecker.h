#pragma once
// Decides when to ask for a newer release, remembers what it found and holds the two notices
// the interface shows: a quiet banner for automatic checks and an alert for checks the
// operator asked for. One per process; everything happens on the main thread.
#include "clock/Instant.h"
#include "clock/TimeSource.h"
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"
#include "updates/ReleaseSource.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace tarnwick {

namespace prefs {
// The names the earlier edition's stored preferences already use.
inline constexpr PrefKey<bool> automaticUpdateChecks{u"automaticallyCheckForMacUpdates", true};
// When the last check began; none before the first.
inline const PrefKey<QDateTime> lastUpdateCheck{u"lastMacUpdateCheck", QDateTime()};
// The release whose banner was dismissed (Release::dismissalText).
inline constexpr PrefKey<std::string_view> dismissedUpdate{u"dismissedMacUpdateRelease", ""};
} // namespace prefs

class UpdateChecker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool automaticChecksEnabled READ automaticChecksEnabled WRITE setAutomaticChecksEnabled NOTIFY
                   automaticChecksEnabledChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)

public:
    // What the alert reports about a finished check.
    class ResultNotice {
    public:
        enum class Kind { available, current, unavailable };

        static ResultNotice available(Release release)
        {
            return ResultNotice(Kind::available, std::move(release));
        }
        static ResultNotice current() { return ResultNotice(Kind::current, std::nullopt); }
        static ResultNotice unavailable() { return ResultNotice(Kind::unavailable, std::nullopt); }

        Kind kind() const { return kind_; }
        // The offered release; only for `available`.
        const std::optional<Release>& release() const { return release_; }
        QString message() const;

        friend bool operator==(const ResultNotice&, const ResultNotice&) = default;

    private:
        ResultNotice(Kind kind, std::optional<Release> release) : kind_(kind), release_(std::move(release)) {}
        Kind kind_;
        std::optional<Release> release_;
    };

    static constexpr double checkInterval = 86400; // seconds between automatic checks
    static constexpr double shortestWait = 1;      // seconds between passes of the loop

    // Reads whether automatic checks are on; starts nothing until updateSchedule().
    UpdateChecker(PreferencesStore& defaults, ReleaseSource& service, const TimeSource& time,
                  QObject* parent = nullptr);
    ~UpdateChecker() override;

    bool automaticChecksEnabled() const { return automaticChecksEnabled_; }
    // Stores the value and restarts or stops the automatic loop (every time, even unchanged).
    void setAutomaticChecksEnabled(bool enabled);

    // Starts the automatic loop when automatic checks are on (its first pass runs from the
    // event loop right away), stops it otherwise. Call once launching has finished.
    void updateSchedule();

    // Starts one check unless one is running. A manual request always marks the check in
    // flight (or the new one) for reporting in the alert.
    void startCheck(bool manual);

    // The operator declined or accepted `release`: automatic checks stop offering it.
    void dismiss(const Release& release);

    bool isChecking() const { return isChecking_; }
    bool wantsManualResult() const { return wantsManualResult_; }
    // The release the banner offers.
    const std::optional<Release>& automaticNotice() const { return automaticNotice_; }
    // The result the alert shows; the alert calls clearManualNotice() when it closes.
    const std::optional<ResultNotice>& manualNotice() const { return manualNotice_; }
    void clearManualNotice();

    // 0 when a check is due (never checked, last check over 24 hours ago or in the future),
    // otherwise the seconds left until 24 hours have passed since the last check.
    double secondsUntilNextCheck() const;
    // Seconds until the automatic loop's next pass on the monotonic clock; nothing while the
    // loop is stopped.
    std::optional<double> secondsUntilNextPass() const;

signals:
    void automaticChecksEnabledChanged(bool enabled);
    void isCheckingChanged(bool checking);
    void automaticNoticeChanged();
    void manualNoticeChanged();

protected:
    // The loop's timer fired: runs a pass once the wait's deadline has come on the monotonic
    // clock, otherwise waits on. Protected so a test can stand in for the timer.
    void wake();

private:
    void runPass();
    void waitFor(double seconds);
    void armTimer();
    void finish(const ReleaseSource::Result& result);
    void setChecking(bool checking);
    void setAutomaticNotice(std::optional<Release> notice);
    void setManualNotice(std::optional<ResultNotice> notice);

    Preferences defaults_;
    ReleaseSource& service_;
    const TimeSource& time_;
    bool automaticChecksEnabled_;
    bool wantsManualResult_ = false;
    bool isChecking_ = false;
    std::optional<Release> automaticNotice_;
    std::optional<ResultNotice> manualNotice_;
    // The automatic loop: the monotonic deadline of its current wait, nothing while stopped.
    std::optional<Instant> nextPass_;
    QTimer timer_;
};

} // namespace tarnwick
