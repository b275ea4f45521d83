#include "updates/UpdateChecker.h"

#include "preferences/UtcZone.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// QTimer follows a clock that stops while the computer sleeps, but the wait has to count
// sleep too. Long waits are cut into slices and each wake-up compares the deadline with the
// time source's monotonic clock, which does count it: after a night asleep the check comes
// within one slice of waking.
constexpr double longestSlice = 600;

QDateTime toDateTime(WallDate date)
{
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, utcZone());
}

WallDate toWallDate(const QDateTime& date)
{
    return WallDate(std::chrono::milliseconds(date.toMSecsSinceEpoch()));
}

Instant later(Instant instant, double seconds)
{
    return Instant{instant.nanoseconds + static_cast<std::int64_t>(std::llround(seconds * 1e9))};
}

} // namespace

QString UpdateChecker::ResultNotice::message() const
{
    switch (kind_) {
    case Kind::available:
        return QStringLiteral("Tarnwick ") + QString::fromStdString(release_->label()) +
               QStringLiteral(" is available.");
    case Kind::current:
        return QStringLiteral("You\u2019re up to date.");
    case Kind::unavailable:
        return QStringLiteral("Couldn\u2019t check for updates. Check your connection and try again.");
    }
    return {};
}

UpdateChecker::UpdateChecker(PreferencesStore& defaults, ReleaseSource& service, const TimeSource& time,
                             QObject* parent)
    : QObject(parent), defaults_(defaults), service_(service), time_(time),
      automaticChecksEnabled_(defaults_.get(prefs::automaticUpdateChecks))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &UpdateChecker::wake);
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::setAutomaticChecksEnabled(bool enabled)
{
    defaults_.set(prefs::automaticUpdateChecks, enabled);
    const bool changed = enabled != automaticChecksEnabled_;
    automaticChecksEnabled_ = enabled;
    if (changed) emit automaticChecksEnabledChanged(enabled);
    updateSchedule();
}

void UpdateChecker::updateSchedule()
{
    // Stopping the timer and forgetting the deadline cancels the old loop outright: no pass of
    // it can run afterwards, so a switched-off loop never starts another check
    // (CheckerTest.TogglingStoresTheSettingAndRestartsTheLoop).
    timer_.stop();
    nextPass_.reset();
    if (!automaticChecksEnabled_) return;
    nextPass_ = time_.now();
    timer_.start(0);
}

void UpdateChecker::wake()
{
    if (!nextPass_) return;
    if (elapsedSeconds(time_.now(), *nextPass_) > 0) return armTimer();
    runPass();
}

void UpdateChecker::runPass()
{
    if (secondsUntilNextCheck() == 0) startCheck(false);
    // Recomputed after starting a check, so the next pass comes a full interval later.
    waitFor(std::max(shortestWait, secondsUntilNextCheck()));
}

void UpdateChecker::waitFor(double seconds)
{
    nextPass_ = later(time_.now(), seconds);
    armTimer();
}

void UpdateChecker::armTimer()
{
    const double remaining = std::clamp(elapsedSeconds(time_.now(), *nextPass_), 0.0, longestSlice);
    timer_.start(static_cast<int>(std::ceil(remaining * 1000)));
}

std::optional<double> UpdateChecker::secondsUntilNextPass() const
{
    if (!nextPass_) return std::nullopt;
    return elapsedSeconds(time_.now(), *nextPass_);
}

double UpdateChecker::secondsUntilNextCheck() const
{
    const QDateTime last = defaults_.get(prefs::lastUpdateCheck);
    if (!last.isValid()) return 0;
    const double elapsed = elapsedSeconds(toWallDate(last), time_.wallNow());
    if (elapsed < 0 || elapsed > checkInterval) return 0;
    return checkInterval - elapsed;
}

void UpdateChecker::startCheck(bool manual)
{
    // Marked even while a check runs, so that check is reported in the alert
    // (CheckerTest.ManualRequestDuringAnAutomaticCheckReportsThatCheck).
    if (manual) wantsManualResult_ = true;
    if (isChecking_) return;
    setChecking(true);
    defaults_.set(prefs::lastUpdateCheck, toDateTime(time_.wallNow()));
    service_.availableRelease(*this, [this](const ReleaseSource::Result& result) { finish(result); });
}

void UpdateChecker::finish(const ReleaseSource::Result& result)
{
    std::optional<ResultNotice> notice;
    if (std::holds_alternative<ReleaseSource::Failure>(result)) {
        // Automatic failures are silent and leave any banner in place.
        notice = ResultNotice::unavailable();
    } else if (const auto& release = std::get<std::optional<Release>>(result)) {
        notice = ResultNotice::available(*release);
        std::optional<Release> banner;
        if (!wantsManualResult_ &&
            defaults_.get(prefs::dismissedUpdate) != QString::fromStdString(release->dismissalText()))
            banner = *release;
        setAutomaticNotice(banner);
    } else {
        notice = ResultNotice::current();
        setAutomaticNotice(std::nullopt);
    }
    if (wantsManualResult_) {
        setManualNotice(notice);
        wantsManualResult_ = false;
    }
    setChecking(false);
}

void UpdateChecker::dismiss(const Release& release)
{
    defaults_.set(prefs::dismissedUpdate, QString::fromStdString(release.dismissalText()));
    if (automaticNotice_ == release) setAutomaticNotice(std::nullopt);
}

void UpdateChecker::clearManualNotice()
{
    setManualNotice(std::nullopt);
}

void UpdateChecker::setChecking(bool checking)
{
    if (checking == isChecking_) return;
    isChecking_ = checking;
    emit isCheckingChanged(checking);
}

void UpdateChecker::setAutomaticNotice(std::optional<Release> notice)
{
    if (notice == automaticNotice_) return;
    automaticNotice_ = std::move(notice);
    emit automaticNoticeChanged();
}

void UpdateChecker::setManualNotice(std::optional<ResultNotice> notice)
{
    if (notice == manualNotice_) return;
    manualNotice_ = std::move(notice);
    emit manualNoticeChanged();
}

} // namespace tarnwick
