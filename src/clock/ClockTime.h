#pragma once
// The show clock's time model: what the face shows at any instant, and the automatic and
// requested changes of motion. A plain value with no timer and no thread; every operation
// is given the monotonic instant and the wall date by its caller.
#include "base/EnumText.h"
#include "base/Range.h"
#include "clock/Calendar.h"
#include "clock/Day.h"
#include "clock/Direction.h"
#include "clock/Instant.h"

#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

struct ClockTime {
    struct Reading {
        double seconds = 0;     // displayed time, seconds of day
        bool isStopped = false; // stands at its stop time
        bool isPaused = false;  // paused by the operator
        double multiplier = 1;  // clock seconds per real second

        friend bool operator==(const Reading&, const Reading&) = default;
    };

    enum class Event { started, paused, resumed, stopTimeReached, catchupCompleted };

    struct Anchor {
        double seconds = 0;
        Instant instant;
        friend bool operator==(const Anchor&, const Anchor&) = default;
    };

    struct Crossing {
        Instant instant;
        double distance = 0;
    };

    // Where the clock will stop: the instant the stop is due and the rate shown when it stops.
    struct StopPoint {
        Instant instant;
        double rate = 1;
    };

    using Events = std::vector<std::pair<Event, double>>;

    // Fields in declaration order; a new value is live.
    double speed = 1.0;
    Direction direction = Direction::forward;
    std::optional<double> stopTarget;
    std::optional<Reading> frozenReading;
    std::optional<double> pausedSeconds;
    bool skipInitialStop = false;
    std::optional<Anchor> anchor;
    std::optional<double> catchupTarget;
    std::optional<double> liveDistance;
    bool transitioningToPlayback = false;

    friend bool operator==(const ClockTime&, const ClockTime&) = default;

    bool isLive() const { return !anchor.has_value(); }

    // The multipliers a clock runs at: 0.01x to 1000x.
    static constexpr Range<double> speedRange{0.01, 1000};

    // The way from `from` to `to` in the direction of travel, folded into the day.
    double distanceAhead(double to, double from) const;

    // Wall-clock seconds of day of a date in a calendar.
    static double wallSeconds(WallDate at, const Calendar& calendar = Calendar::current());

    std::optional<Crossing> catchupCrossing() const;
    std::optional<double> stopDistance() const;
    double distanceTravelled(Instant sinceAnchorAt) const;
    // When a moving playback clock will stand at its stop time; none when no stop lies ahead of
    // it (live, paused, already stopped, catching up to live, or no stop time armed).
    std::optional<StopPoint> stopPoint() const;

    // What the clock shows at an instant. Constant work, no allocation.
    Reading reading(Instant at, WallDate date) const;
    // The automatic transitions; returns the events that became due (at most two), in order.
    Events advance(Instant to, WallDate date);

    // Transport operations. Each first completes whatever automatic transition is due at its
    // instant (as advance() would) and returns those events, so that an instant past a catch-up's
    // end or a stop never re-anchors a clock that should already have moved on; a caller that
    // has just advanced the clock to the same instant gets an empty list.
    Events togglePlayback(Instant at, WallDate date);
    Events setStopTarget(std::optional<double> target, Instant instant, WallDate date);
    Events setSpeed(double multiplier, Instant instant, WallDate date);
    Events setDirection(Direction newDirection, Instant instant, WallDate date);
    void updateLiveTarget(double from, WallDate date);

    // State entries: the only ways the controller, the remote catch-up and the settings loader
    // put the clock into a new state.
    void enterLive();
    void enterPlaybackFromLive(double seconds, Instant instant);
    void restartAt(double startSeconds, Instant instant, double multiplier, std::optional<double> stop);
    void catchUpToLive(double multiplier, double fromSeconds, Instant instant, WallDate date);
    void transitionToPlayback(double multiplier, double fromSeconds, Instant instant, double target);
    void catchUpToTarget(double multiplier, const Reading& from, Instant instant, double target);
    // A fresh value from a settings file: its speed and direction, its stop time, and for a
    // playback file an anchor at the starting time.
    static ClockTime fromSettings(double multiplier, Direction direction, std::optional<double> stop,
                                  std::optional<double> playbackStart, Instant instant, WallDate date,
                                  Instant startInstant);

private:
    // The same rules with the crossing (and stop distance) worked out once by the caller, so that
    // a reading computes each only once.
    std::optional<double> stopDistance(const std::optional<Crossing>& crossing) const;
    double distanceTravelled(Instant sinceAnchorAt, const std::optional<Crossing>& crossing,
                             std::optional<double> stop) const;
    std::optional<StopPoint> stopPoint(const std::optional<Crossing>& crossing,
                                       std::optional<double> stop) const;
    void reset();
    void reanchor(const Reading& r, Instant instant) { anchor = Anchor{r.seconds, instant}; }
};

template <> struct EnumCases<ClockTime::Event> {
    static constexpr std::array<std::pair<ClockTime::Event, std::string_view>, 5> list{{
        {ClockTime::Event::started, "started"},
        {ClockTime::Event::paused, "paused"},
        {ClockTime::Event::resumed, "resumed"},
        {ClockTime::Event::stopTimeReached, "stopTimeReached"},
        {ClockTime::Event::catchupCompleted, "catchupCompleted"},
    }};
};

} // namespace tarnwick
