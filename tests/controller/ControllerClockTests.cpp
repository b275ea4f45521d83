// The controller's clock operations and Time tab actions, driven by a manual time source: what
// the clock does, which events are reported with which seconds, and how the fields follow.
#include "ControllerTests.h"

#include <functional>

namespace tarnwick::controllertest {
namespace {

using Clock = ControllerTest;

// Leaving live time keeps the fraction in the running clock, while the start fields and the
// configured start hold whole seconds: 50,607.6 goes on as 50,607.6 but is recorded as 14:03:27,
// or 50,607.
TEST_F(Clock, PlaybackFromLiveContinuesFromTheWallTimeAndRecordsTheStart)
{
    start(50'607.6); // 14:03:27.6
    c->setMode(false);
    EXPECT_FALSE(c->clock().isLive());
    EXPECT_NEAR(reading().seconds, 50'607.6, 1e-9);
    EXPECT_EQ(c->startTime(), fields("14", "03", "27"));
    EXPECT_EQ(c->configuredStart(), 50'607);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, Event::started);
    EXPECT_NEAR(events[0].second, 50'607.6, 1e-9);
    // Only the time source moves here; the reading is worked out from it when asked for, so no
    // engine step is needed to see the clock advance.
    time->advance(2);
    EXPECT_NEAR(reading().seconds, 50'609.6, 1e-9);
    EXPECT_EQ(reading().multiplier, 1);
}

// Requests for the mode the clock is already in leave everything as it was.
TEST_F(Clock, AskingForTheCurrentModeDoesNothing)
{
    struct Case {
        const char* name;
        bool playback;
        std::function<void(ClockController&)> act;
    };
    const Case cases[] = {
        {"live to live", false, [](ClockController& c) { c.setMode(true); }},
        {"playback to playback", true, [](ClockController& c) { c.setMode(false); }},
        {"catch-up to live while live", false, [](ClockController& c) { c.transitionMode(true, 20); }},
        {"transition to playback while in playback", true,
         [](ClockController& c) { c.transitionMode(false, 20); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        start(32'400);
        // Speed 3 and a start of 10:00:00 differ from the defaults, so a request that wrongly
        // reset the speed or took a new start would show.
        if (k.playback) restart("10", "00", "00", "3");
        tick(1);
        // Drops the start that restart reports, so that the events checked below can come only
        // from the request itself.
        events.clear();
        const ClockTime before = c->clock();
        const TimeFields startBefore = c->startTime();
        const QString speedBefore = c->speedText();
        k.act(*c);
        EXPECT_EQ(c->clock(), before);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(c->startTime(), startBefore);
        EXPECT_EQ(c->speedText(), speedBefore);
    }
}

// Going live ends the standstill at the stop time but not the stop itself: the target stays on the
// clock and the box stays ticked. The speed returns to 1 and the start follows the wall clock,
// here 08:20:03 without its quarter second. The change to live reports no event.
TEST_F(Clock, LiveWhileStoppedShowsWallTimeAndKeepsTheStopArmed)
{
    start(30'000.25);
    c->setStopTime(fields("10", "00", "05"));
    c->setStopEnabled(true);
    restart("10", "00", "00", "2");
    // At 2x the five seconds to the stop take 2.5 s, so three seconds are enough to be standing at
    // it.
    tick(3);
    ASSERT_TRUE(reading().isStopped);
    events.clear();
    c->setMode(true);
    EXPECT_TRUE(c->clock().isLive());
    EXPECT_NEAR(reading().seconds, 30'003.25, 1e-9);
    EXPECT_FALSE(reading().isStopped);
    EXPECT_EQ(c->clock().stopTarget, 36'005.0);
    EXPECT_TRUE(c->stopEnabled());
    EXPECT_EQ(c->speedText(), "1");
    EXPECT_EQ(c->configuredSpeed(), 1.0);
    EXPECT_EQ(c->configuredStart(), 30'003);
    EXPECT_EQ(c->startTime(), fields("08", "20", "03"));
    EXPECT_TRUE(events.empty());
}

// The play/pause button (resume allowed) and the remote stop command (pause only), from each
// state a playback clock can stand in.
TEST_F(Clock, PlayPauseAndRemoteStop)
{
    enum State { running, paused, stopped };
    struct Case {
        State state;
        bool resumeAllowed;
        std::optional<std::pair<Event, double>> event;
        bool movesAfterwards;
    };
    // The remote stop pauses a running clock and does nothing to one that already stands. The
    // button also sets a standing clock going, from the second it shows: 36,002 when paused there,
    // 36,005 when held by the stop time.
    const Case cases[] = {
        {running, false, std::pair{Event::paused, 36'002.0}, false},
        {running, true, std::pair{Event::paused, 36'002.0}, false},
        {paused, false, std::nullopt, false},
        {paused, true, std::pair{Event::resumed, 36'002.0}, true},
        {stopped, false, std::nullopt, false},
        {stopped, true, std::pair{Event::resumed, 36'005.0}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "state " << k.state << " resume " << k.resumeAllowed);
        start(30'000);
        c->setStopTime(fields("10", "00", "05"));
        c->setStopEnabled(true);
        restart("10", "00", "00");
        if (k.state == paused) {
            tick(2);
            c->togglePlayback(true);
        }
        // Seven seconds carry the clock past its stop at five. For the paused state these are a
        // second two seconds, which must not move it on from 36,002.
        tick(k.state == stopped ? 7 : 2);
        events.clear();
        const ClockTime before = c->clock();
        const double shown = reading().seconds;
        c->togglePlayback(k.resumeAllowed);
        if (k.event) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].first, k.event->first);
            EXPECT_NEAR(events[0].second, k.event->second, 1e-9);
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(c->clock(), before);
        }
        // One more second tells a clock that moves from one that stands: a clock resumed at 36,005
        // shows 36,006, while the others keep the reading they had before the call.
        tick(1);
        EXPECT_NEAR(reading().seconds, shown + (k.movesAfterwards ? 1 : 0), 1e-9);
        // A clock resumed from its stop time sets off from it and does not stop there again.
        EXPECT_EQ(reading().isStopped, k.state == stopped && !k.resumeAllowed);
    }
}

// From 09:00:00 to 10:00:00 is 3,600 s, which takes 180 s at 20x. The two ticks fall just before
// and just after that moment.
TEST_F(Clock, TransitionToPlaybackRunsToTheConfiguredStartThenAtOnePace)
{
    start(32'400); // 09:00:00
    // This only stores the start; the clock stays live until the transition, which is why the
    // start is then reported at 32,400 and not at 36,000.
    f->osc.receive(packet(R"(/clock/start/time "10:00:00")"));
    c->setSpeedText(QStringLiteral("abc"));
    c->applySpeed(); // leaves an error and odd text behind, which the end of the catch-up clears
    ASSERT_TRUE(c->speedError());
    c->transitionMode(false, 20);
    EXPECT_EQ(events, (Events{{Event::started, 32'400}}));
    EXPECT_EQ(c->catchupNote(), "Catch-up · 20× until 10:00:00");
    tick(179.9);
    EXPECT_EQ(events.size(), 1u);
    tick(0.2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].first, Event::catchupCompleted);
    // The event carries the target second, although the step that reports it runs 0.1 s later.
    EXPECT_NEAR(events[1].second, 36'000, 1e-6);
    EXPECT_EQ(c->speedText(), "1");
    EXPECT_FALSE(c->speedError());
    EXPECT_EQ(c->configuredSpeed(), 1.0);
    EXPECT_EQ(c->configuredStart(), 36'000);
    EXPECT_EQ(c->startTime(), fields("10", "00", "00"));
    // The 0.1 s past the arrival counts at 1x. Had the step let the catch-up speed run on to its
    // own instant, the reading would be 36,002.
    EXPECT_NEAR(reading().seconds, 36'000.1, 1e-6);
    EXPECT_EQ(reading().multiplier, 1);
    EXPECT_EQ(c->catchupNote(), "");
}

TEST_F(Clock, CatchUpToLiveEndsLiveAndClearsTheSampler)
{
    start(33'000); // 09:10:00
    enableSending();
    addTimed("12", "00", "00", "/noon");
    restart("09", "00", "00", "1");
    tick(1);
    // Makes sure there is a sample to lose; without it the check after the catch-up would pass for
    // no reason.
    ASSERT_TRUE(f->timed.lastSample());
    events.clear();
    // 600 s behind, gaining 4 s a second: they meet 150 s later, at 09:12:31.
    c->transitionMode(true, 5);
    // Setting off after live time from a running playback clock is not a start and reports
    // nothing; only the arrival does.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(c->catchupNote(), "Catching live time at 5×");
    EXPECT_FALSE(c->clock().isLive());
    tick(149.9);
    EXPECT_TRUE(events.empty());
    tick(0.2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, Event::catchupCompleted);
    EXPECT_NEAR(events[0].second, 33'151.1, 1e-6); // the wall seconds of the tick that noticed it
    EXPECT_TRUE(c->clock().isLive());
    EXPECT_EQ(c->clock().speed, 1.0);
    EXPECT_EQ(c->clock().direction, Direction::forward);
    // The clock has changed from playback to live, so the next step must not compare its reading
    // with one taken before the change.
    EXPECT_FALSE(f->timed.lastSample());
    EXPECT_EQ(c->speedText(), "1");
    EXPECT_NEAR(reading().seconds, 33'151.1, 1e-6);
}

// The stop at 09:30:00 lies halfway to the catch-up's target of 10:00:00, so at 10x the clock
// meets it after 180 s. The stop then ends the catch-up for good: the speed returns to 1 and no
// completion is reported.
TEST_F(Clock, CatchUpEndedByTheStopTimeReportsOnlyTheStop)
{
    start(28'800);
    c->setStopTime(fields("09", "30", "00"));
    c->setStopEnabled(true);
    restart("09", "00", "00");
    events.clear();
    f->osc.receive(packet(R"(/clock/catchup 10 "10:00:00")"));
    EXPECT_TRUE(events.empty()); // a running playback clock is not "resumed"
    tick(179.9);
    EXPECT_TRUE(events.empty());
    tick(0.2);
    EXPECT_EQ(events, (Events{{Event::stopTimeReached, 34'200}}));
    EXPECT_EQ(c->speedText(), "1");
    EXPECT_EQ(c->configuredSpeed(), 1.0);
    // An hour is far more than the rest of the catch-up would need, so a target left behind on the
    // clock would show as a second event or a moved reading.
    tick(3'600);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(reading().isStopped);
    EXPECT_EQ(reading().seconds, 34'200);
}

// A playback clock normally ignores a transition to playback, but one that is chasing live time
// takes it as a new order. It reports a start from where it stands, 09:00:50, and aims for the
// configured start.
TEST_F(Clock, TransitionToPlaybackDuringALiveCatchUpRunsToTheConfiguredStartInstead)
{
    start(33'000); // 09:10:00
    restart("09", "00", "00");
    f->osc.receive(packet(R"(/clock/start/time "09:30:00")"));
    c->transitionMode(true, 5);
    tick(10); // 09:00:50, still catching live time
    events.clear();
    c->transitionMode(false, 20);
    EXPECT_EQ(events, (Events{{Event::started, 32'450}}));
    // The live target must go when the new one is set, or the clock could still end up live.
    EXPECT_EQ(c->clock().liveDistance, std::nullopt);
    EXPECT_EQ(c->catchupNote(), "Catch-up · 20× until 09:30:00");
    tick(87.4); // 1,750 face seconds at 20x: 87.5 s
    EXPECT_EQ(events.size(), 1u);
    tick(0.2);
    EXPECT_EQ(events, (Events{{Event::started, 32'450}, {Event::catchupCompleted, 34'200}}));
    EXPECT_FALSE(c->clock().isLive());
    // The steps add up to 87.6 s, so the clock has run 0.1 s at 1x since it arrived.
    EXPECT_NEAR(reading().seconds, 34'200.1, 1e-6);
    EXPECT_EQ(reading().multiplier, 1);
}

// The target comes first, after 360 s at 10x, and the stop 30 s later at normal speed. Were the
// catch-up speed kept after the arrival, the clock would reach the stop in 3 s and the check after
// 29.8 s would find two events.
TEST_F(Clock, PlainCatchUpWhoseStopLiesBeyondItsTargetArrivesThenStops)
{
    start(28'800);
    c->setStopTime(fields("10", "00", "30"));
    c->setStopEnabled(true);
    restart("09", "00", "00");
    events.clear();
    f->osc.receive(packet(R"(/clock/catchup 10 "10:00:00")"));
    tick(359.9);
    EXPECT_TRUE(events.empty());
    tick(0.2);
    EXPECT_EQ(events, (Events{{Event::catchupCompleted, 36'000}}));
    EXPECT_EQ(c->speedText(), "1");
    EXPECT_EQ(reading().multiplier, 1);
    tick(29.8);
    EXPECT_EQ(events.size(), 1u);
    tick(0.2);
    EXPECT_EQ(events, (Events{{Event::catchupCompleted, 36'000}, {Event::stopTimeReached, 36'030}}));
}

// A reversed clock still stands on its stop time, and a later step must not take that for a new
// arrival. Once resumed it runs backwards from the stop, so two seconds later it shows 32,403.
TEST_F(Clock, TurningAStoppedClockRoundReportsNoSecondStop)
{
    start(28'800);
    c->setStopTime(fields("09", "00", "05"));
    c->setStopEnabled(true);
    restart("09", "00", "00");
    tick(6);
    // Only the last event is compared, as the restart has reported its start before it.
    ASSERT_EQ(events.back(), (std::pair{Event::stopTimeReached, 32'405.0}));
    events.clear();
    c->setDirection(Direction::reverse);
    tick(1);
    tick(100);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(reading().isStopped);
    EXPECT_EQ(reading().seconds, 32'405);
    c->togglePlayback(true);
    EXPECT_EQ(events, (Events{{Event::resumed, 32'405}}));
    tick(2);
    EXPECT_NEAR(reading().seconds, 32'403, 1e-9);
    EXPECT_FALSE(reading().isStopped);
}

// A speed the user applies replaces the catch-up, target and all. After 90 s at 20x the clock is
// at 34,200, and ten seconds at 3x bring it to 34,230.
TEST_F(Clock, ApplyingASpeedDuringACatchUpCancelsIt)
{
    start(32'400);
    f->osc.receive(packet(R"(/clock/start/time "10:00:00")"));
    c->transitionMode(false, 20);
    tick(90); // 09:30:00
    events.clear();
    c->setSpeedText(QStringLiteral("3"));
    c->applySpeed();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(c->catchupNote(), "");
    EXPECT_EQ(c->configuredSpeed(), 3.0);
    EXPECT_EQ(c->speedText(), "3.0");
    tick(10);
    EXPECT_NEAR(reading().seconds, 34'230, 1e-6);
    EXPECT_EQ(reading().multiplier, 3);
    // At 3x this passes 10:00:00 by more than an hour; a target still set would report its
    // completion and put the speed back to 1.
    tick(2'000); // well past where the transition would have arrived
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(c->configuredSpeed(), 3.0);
}

// Live time runs at 1x, so applying 1 leaves the clock live and only rewrites the text. Another
// speed turns it into playback from the current wall time: one second at 2x leads from 50,400 to
// 50,402.
TEST_F(Clock, ApplyingASpeedWhileLive)
{
    start(50'400); // 14:00:00
    c->setSpeedText(QStringLiteral("1"));
    c->applySpeed();
    EXPECT_TRUE(c->clock().isLive());
    EXPECT_EQ(c->speedText(), "1.0");
    EXPECT_TRUE(events.empty());

    c->setSpeedText(QStringLiteral(" 2 "));
    c->applySpeed();
    EXPECT_EQ(c->speedText(), "2.0");
    EXPECT_EQ(c->configuredSpeed(), 2.0);
    EXPECT_FALSE(c->clock().isLive());
    EXPECT_EQ(c->startTime(), fields("14", "00", "00"));
    EXPECT_EQ(events, (Events{{Event::started, 50'400}}));
    time->advance(1);
    EXPECT_NEAR(reading().seconds, 50'402, 1e-9);
    EXPECT_EQ(reading().multiplier, 2);

    // Out of range: the flag, and nothing else changes.
    const ClockTime before = c->clock();
    // The engine tests apply 1000 itself, so this lies just above what is accepted.
    c->setSpeedText(QStringLiteral("1000.1"));
    c->applySpeed();
    EXPECT_TRUE(c->speedError());
    EXPECT_EQ(c->clock(), before);
}

// Live time cannot run backwards, so reversing leaves it and reports a start, as a new speed does.
TEST_F(Clock, ReversingWhileLiveStartsPlaybackBackwardsFromTheWallTime)
{
    start(50'400);
    c->setDirection(Direction::reverse);
    EXPECT_EQ(events, (Events{{Event::started, 50'400}}));
    EXPECT_EQ(c->configuredStart(), 50'400);
    time->advance(10);
    EXPECT_NEAR(reading().seconds, 50'390, 1e-9);
}

// applyTime validates the start, the armed stop and the speed together and restarts only when
// all of them hold.
TEST_F(Clock, ApplyTime)
{
    struct Case {
        TimeFields start;
        TimeFields stop;
        bool armed;
        const char* speed;
        std::optional<qint64> restartsAt;
        bool timeError, stopError, speedError;
    };
    // Signs are accepted in the fields (+1, -0 and 07 make 3,607) but empty text and a leading
    // space are not. An invalid stop matters only while the stop is armed. The last case shows
    // that the check does not end at the first fault: all three flags are raised together.
    const Case cases[] = {
        {fields("9", "5", "0"), fields("00", "00", "00"), false, "1", 32'700, false, false, false},
        {fields("+1", "-0", "07"), fields("00", "00", "00"), false, "1", 3'607, false, false, false},
        {fields("24", "00", "00"), fields("00", "00", "00"), false, "1", std::nullopt, true, false, false},
        {fields("12", "60", "00"), fields("00", "00", "00"), false, "1", std::nullopt, true, false, false},
        {fields("", "00", "00"), fields("00", "00", "00"), false, "1", std::nullopt, true, false, false},
        {fields(" 9", "00", "00"), fields("00", "00", "00"), false, "1", std::nullopt, true, false, false},
        {fields("09", "00", "00"), fields("25", "00", "00"), false, "1", 32'400, false, false, false},
        {fields("09", "00", "00"), fields("25", "00", "00"), true, "1", std::nullopt, false, true, false},
        {fields("xx", "00", "00"), fields("25", "00", "00"), true, "0.009", std::nullopt, true, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.start.text().toStdString() << " stop " << k.stop.text().toStdString()
                     << (k.armed ? " armed" : "") << " speed " << k.speed);
        start(28'800);
        if (k.armed) {
            // Arms the stop with a valid time first, because the box refuses invalid ones; the
            // case's own stop is then typed over it.
            c->setStopTime(fields("10", "00", "00"));
            c->setStopEnabled(true);
        }
        c->setStopTime(k.stop);
        c->setStartTime(k.start);
        c->setSpeedText(QString::fromUtf8(k.speed));
        const ClockTime before = c->clock();
        c->applyTime();
        EXPECT_EQ(c->timeError(), k.timeError);
        EXPECT_EQ(c->stopError(), k.stopError);
        EXPECT_EQ(c->speedError(), k.speedError);
        if (k.restartsAt) {
            EXPECT_EQ(reading().seconds, double(*k.restartsAt));
            // The fields are rewritten from the seconds, so 9, 5, 0 becomes 09, 05, 00.
            EXPECT_EQ(c->startTime(), TimeFields::fromSeconds(*k.restartsAt));
            EXPECT_EQ(events, (Events{{Event::started, double(*k.restartsAt)}}));
        } else {
            EXPECT_EQ(c->clock(), before);
            EXPECT_TRUE(events.empty());
        }
        events.clear();
    }
}

// Ticking the box checks the fields before it arms anything. With an hour of 24 the box goes back
// to off and playback runs on untouched.
TEST_F(Clock, StopBoxWithInvalidFieldsStaysOff)
{
    start(28'800);
    restart("09", "00", "00");
    const ClockTime before = c->clock();
    c->setStopTime(fields("24", "00", "00"));
    c->setStopEnabled(true);
    EXPECT_FALSE(c->stopEnabled());
    EXPECT_TRUE(c->stopError());
    EXPECT_EQ(c->clock(), before);
}

// Applying valid fields tidies them in either case, but the clock gets a stop target only while
// the box is on. Invalid fields raise the flag and leave the clock alone.
TEST_F(Clock, SetStopTimeStoresItAndMovesOnlyAnArmedStop)
{
    start(28'800);
    restart("09", "00", "00");
    const ClockTime before = c->clock();
    c->setStopTime(fields("9", "60", "0"));
    c->applyStopTime();
    EXPECT_TRUE(c->stopError());
    EXPECT_EQ(c->clock(), before);

    c->setStopTime(fields("9", "0", "5")); // the box is off: only kept in the fields
    c->applyStopTime();
    EXPECT_FALSE(c->stopError());
    EXPECT_EQ(c->stopTime(), fields("09", "00", "05"));
    EXPECT_EQ(c->stopTarget(), std::nullopt);
    EXPECT_EQ(c->clock().stopTarget, std::nullopt);
    // Passes 09:00:05, the stored time, to show that an unarmed stop does not hold the clock.
    tick(10);
    EXPECT_FALSE(reading().isStopped);

    c->setStopEnabled(true); // arms the stored time, already behind the clock: a day away
    c->setStopTime(fields("09", "00", "12"));
    c->applyStopTime();
    // The clock is at 09:00:10, so the applied 09:00:12 is two seconds ahead and the three-second
    // tick reaches it the same day.
    EXPECT_EQ(c->clock().stopTarget, 32'412.0);
    events.clear();
    tick(3);
    EXPECT_EQ(events, (Events{{Event::stopTimeReached, 32'412}}));
}

// The clock goes on from the second it was held at, 32,403, and not from the 32,405 it would have
// reached without the stop.
TEST_F(Clock, UntickingTheStopWhileStoppedRunsOnAndReportsResumed)
{
    start(28'800);
    c->setStopTime(fields("09", "00", "03"));
    c->setStopEnabled(true);
    restart("09", "00", "00");
    tick(5);
    ASSERT_TRUE(reading().isStopped);
    events.clear();
    c->setStopEnabled(false);
    EXPECT_EQ(events, (Events{{Event::resumed, 32'403}}));
    tick(1);
    EXPECT_NEAR(reading().seconds, 32'404, 1e-9);
}

// The note is there to tell the armed stop from what is being typed, so it shows only while a stop
// is armed and the fields do not stand for the same time.
TEST_F(Clock, ActiveStopTimeNote)
{
    start(28'800);
    EXPECT_EQ(c->activeStopNote(), std::nullopt);
    c->setStopTime(fields("10", "00", "00"));
    c->setStopEnabled(true);
    EXPECT_EQ(c->activeStopNote(), std::nullopt);
    c->setStopTime(fields("11", "00", "00"));
    EXPECT_EQ(c->activeStopNote(), QStringLiteral("Active stop time: 10:00:00"));
    // The letter o makes the hour unreadable. Such text counts as different from the armed time,
    // so the note stays.
    c->setStopTime(fields("1o", "00", "00"));
    EXPECT_EQ(c->activeStopNote(), QStringLiteral("Active stop time: 10:00:00"));
    c->setStopTime(fields("10", "0", "00")); // the same time, typed differently
    EXPECT_EQ(c->activeStopNote(), std::nullopt);
    c->setStopTime(fields("11", "00", "00"));
    c->setStopEnabled(false);
    EXPECT_EQ(c->activeStopNote(), std::nullopt);
}

TEST_F(Clock, CatchUpNotesAndSpeedsInADecimalCommaLocale)
{
    // Set ahead of start, since a QLocale built without arguments takes the default in force at
    // that moment.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    start(32'400);
    f->osc.receive(packet(R"(/clock/start/time "10:00:00")"));
    c->transitionMode(false, 2.5);
    EXPECT_EQ(c->catchupNote(), "Catch-up · 2,5× until 10:00:00");
    time->advance(10); // now 15 s ahead of the wall clock: live time is most of a day away
    c->transitionMode(true, 1000);
    // The point is the German thousands separator: this is one thousand, not one.
    EXPECT_EQ(c->catchupNote(), "Catching live time at 1.000×");

    c->setSpeedText(QStringLiteral(" 2,5 "));
    c->applySpeed();
    EXPECT_FALSE(c->speedError());
    EXPECT_EQ(c->clock().speed, 2.5);
    EXPECT_EQ(c->speedText(), "2.5"); // written back in the program's own form, read in any
    // Applies the text just written back, which has a decimal point although the locale uses a
    // comma.
    c->applySpeed();
    EXPECT_FALSE(c->speedError());
    // Grouped digits with a decimal point are neither a German number nor the program's own form,
    // so they are refused rather than read as some other speed.
    c->setSpeedText(QStringLiteral("1,000.5"));
    c->applySpeed();
    EXPECT_TRUE(c->speedError());
}

} // namespace
} // namespace tarnwick::controllertest
