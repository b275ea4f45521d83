#pragma once
// The timecode output between passes: the one LTC source while timecode is on, and why it could
// not be started or stopped working. The owner calls pass() whenever the clock's course or the
// settings change and a few times a second besides. As with the video feeds: a source that could
// not be started is tried again only when the request changes (switched off and on, another
// rate); a source whose daemon went away while it was sending is tried again every
// `lostRetryInterval` too (LostStreamRetry), so that a restarted daemon gets its timecode back on
// a show machine that nobody switches.
#include "clock/ClockCourse.h"
#include "pipewire/LostStreamRetry.h"
#include "timecode/FrameRate.h"
#include "timecode/LtcSource.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick {

class TimecodeOutput {
public:
    using Factory =
        std::function<std::unique_ptr<LtcSource>(const LtcSource::Settings&, LtcSource::Failure*)>;

    enum class Problem {
        noDaemon,   // no PipeWire daemon answered
        refused,    // the daemon did not take the node
        daemonGone, // the daemon went away while sending
    };

    static constexpr std::chrono::seconds lostRetryInterval = LostStreamRetry::interval;

    struct Request {
        TimecodeRate rate = TimecodeRate::fps25;
        double level = timecodeLevelRange.low;
    };

    // `time` times the tries after a loss, and the default factory's sources; it outlives the
    // output. `factory` makes the source (LtcSource::create by default).
    explicit TimecodeOutput(const TimeSource& time, Factory factory = {});
    ~TimecodeOutput(); // withdraws the source
    TimecodeOutput(const TimecodeOutput&) = delete;
    TimecodeOutput& operator=(const TimecodeOutput&) = delete;

    // Brings the source in line with `request` (none: timecode off) and hands it `course`.
    void pass(const std::optional<Request>& request, const ClockCourse& course);
    // Withdraws the source (the view went away). A later pass starts afresh.
    void stop();

    LtcSource* source() const { return source_.get(); }
    const std::optional<Problem>& problem() const { return problem_; }

    // The status line for `request` (none: off): the problem, "Sending 25 fps LTC" while a source
    // sends, otherwise nothing (off, or not started because no view is shown).
    std::string status(const std::optional<Request>& request) const;

private:
    void start(const Request& request, int preferredSampleRate);

    Factory factory_;
    std::unique_ptr<LtcSource> source_;
    std::optional<TimecodeRate> requestedRate_; // what the last pass asked for
    std::optional<Problem> problem_;
    LostStreamRetry retry_; // while the daemon is gone: when to try next
};

} // namespace tarnwick
