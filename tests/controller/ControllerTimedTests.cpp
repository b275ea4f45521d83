// Timed messages fired by the engine tick: which entries leave, in which order, and when the
// sampler starts afresh so that nothing fires twice or for time that was skipped.
#include "ControllerTests.h"
#include "system/LocalCalendar.h"

#include <algorithm>
#include <functional>

namespace tarnwick::controllertest {
namespace {

using Lines = std::vector<std::string>;

class Timed : public ControllerTest {
protected:
    // What left besides the clock's own event messages; clears the record.
    Lines fired()
    {
        Lines out;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(out),
                     [](const std::string& s) { return s.rfind("/clock/event", 0) != 0; });
        sent.clear();
        return out;
    }
};

TEST_F(Timed, EntriesFireWhenTheFacePassesThem)
{
    struct Entry {
        const char *h, *m, *s, *command;
    };
    struct Step {
        double seconds;
        Lines fires;
    };
    struct Case {
        const char* name;
        Direction direction;
        TimeFields start;
        const char* speed;
        std::vector<Entry> entries;
        Lines onRestart;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"1000x over one tick, nearest first; the starting point is a day away",
         Direction::forward,
         fields("09", "00", "00"),
         "1000",
         {{"09", "00", "10", "/ten"},
          {"09", "00", "05", "/five"},
          {"09", "00", "00", "/start"},
          {"09", "00", "25", "/late"}},
         {"/start"},
         {{0.02, {"/five", "/ten"}}, {0.02, {"/late"}}, {0.02, {}}}},
        {"reverse",
         Direction::reverse,
         fields("09", "00", "10"),
         "1",
         {{"09", "00", "05", "/five"}, {"09", "00", "20", "/twenty"}},
         {},
         {{10, {"/five"}}, {5, {}}}},
        {"across midnight",
         Direction::forward,
         fields("23", "59", "59"),
         "1",
         {{"00", "00", "00", "/midnight"}, {"23", "59", "58", "/before"}},
         {},
         {{0.5, {}}, {1, {"/midnight"}}, {1, {}}}},
        {"same time in list order",
         Direction::forward,
         fields("09", "00", "00"),
         "1",
         {{"09", "00", "05", "/a"}, {"09", "00", "03", "/c"}, {"09", "00", "05", "/b"}},
         {},
         {{10, {"/c", "/a", "/b"}}}},
        {"an entry at the end of an interval fires once",
         Direction::forward,
         fields("09", "14", "59"),
         "1",
         {{"09", "15", "00", "/q"}},
         {},
         {{0.98, {}}, {0.02, {"/q"}}, {0.02, {}}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        start(30'000);
        enableSending();
        for (const auto& e : k.entries)
            addTimed(e.h, e.m, e.s, e.command);
        c->setDirection(k.direction);
        c->setStartTime(k.start);
        c->setSpeedText(QString::fromUtf8(k.speed));
        c->applyTime();
        EXPECT_EQ(fired(), k.onRestart);
        for (const auto& step : k.steps) {
            tick(step.seconds);
            EXPECT_EQ(fired(), step.fires) << "after " << step.seconds << " s";
        }
        sink.close();
    }
}

TEST_F(Timed, PausedAndStoppedClocksFireNothing)
{
    start(30'000);
    enableSending();
    addTimed("09", "00", "05", "/five");
    addTimed("09", "00", "12", "/twelve");
    c->setStopTime(fields("09", "00", "10"));
    c->setStopEnabled(true);
    restart("09", "00", "00");
    tick(2);
    c->togglePlayback(true);
    tick(10);
    EXPECT_EQ(fired(), Lines{});
    c->togglePlayback(true); // resumes at 09:00:02: nothing for the paused time
    tick(2);
    EXPECT_EQ(fired(), Lines{});
    tick(2);
    EXPECT_EQ(fired(), Lines{"/five"});
    tick(10); // stops at 09:00:10
    tick(10);
    EXPECT_EQ(fired(), Lines{});
    c->setStopEnabled(false);
    tick(3);
    EXPECT_EQ(fired(), Lines{"/twelve"});
}

TEST_F(Timed, LiveClockJumpFiresNothingForTheSkippedTime)
{
    start(32'400);
    enableSending();
    addTimed("09", "30", "00", "/skipped");
    addTimed("10", "00", "02", "/after");
    tick(1);
    time->jumpWall(3'600);
    tick(0.02);
    EXPECT_EQ(fired(), Lines{});
    tick(1);
    EXPECT_EQ(fired(), Lines{"/after"});
}

// The time of day jumps while the clocks run on together: the zone changes, or daylight saving
// begins (Central Europe, 29 March 2026 at 01:00 UTC: 02:00 local becomes 03:00). The face
// disagrees with where the last sample said it would be, so nothing fires for the jump; the
// next tick fires normally from the new time.
TEST_F(Timed, LiveClockAcrossAZoneChangeOrDaylightSavingFiresNothingForTheJump)
{
    using namespace std::chrono;
    struct Case {
        const char* name;
        const char* zoneBefore;
        const char* zoneAfter;
        WallDate wall; // 20 ms before the jump
        const char* skipped;
        const char* after;
    };
    const Case cases[] = {
        {"zone moves an hour east", "UTC0", "XST-1", wallAt(32'399.99), "09:30:00", "10:00:01"},
        {"daylight saving begins", "CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.0/3",
         WallDate{sys_days{year{2026} / 3 / 29}} + hours{1} - milliseconds{20}, "02:30:00", "03:00:01"},
    };
    // The system's local zone, as the program reads it, changed while it runs.
    Calendar::use(LocalCalendar::shared());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        setenv("TZ", k.zoneBefore, 1);
        start(0);
        time->set(time->now(), k.wall);
        enableSending();
        const auto at = [](const char* text) {
            const QStringList p = QString::fromUtf8(text).split(u':');
            return fields(p[0].toUtf8().constData(), p[1].toUtf8().constData(), p[2].toUtf8().constData());
        };
        f->timed.setScheduleTime(at(k.skipped));
        f->timed.setScheduleCommand(QStringLiteral("/skipped"));
        f->timed.add();
        f->timed.setScheduleTime(at(k.after));
        f->timed.setScheduleCommand(QStringLiteral("/after"));
        f->timed.add();
        ASSERT_EQ(f->timed.messages().size(), 2u);
        tick(0.01);
        setenv("TZ", k.zoneAfter, 1);
        tick(0.02); // past the jump
        EXPECT_EQ(fired(), Lines{});
        tick(1);
        EXPECT_EQ(fired(), Lines{"/after"});
        sink.close();
    }
    setenv("TZ", "UTC0", 1);
    test::useUtc();
}

TEST_F(Timed, LiveClockFiresAcrossMidnight)
{
    start(86'399.5);
    enableSending();
    addTimed("00", "00", "00", "/midnight");
    addTimed("23", "59", "59", "/before");
    tick(0.4);
    EXPECT_EQ(fired(), Lines{});
    tick(0.2);
    EXPECT_EQ(fired(), Lines{"/midnight"});
    tick(86'398.5); // round the day to just before 23:59:59
    EXPECT_EQ(fired(), Lines{});
}

// A tick long enough to span the end of a catch-up: the face distance counts the catch-up speed up
// to the end and the pace after it, so exactly the entries the face passed fire, in order.
TEST_F(Timed, ATickSpanningACatchUpsEndFiresWhatTheFacePassed)
{
    struct Case {
        const char* name;
        std::function<void()> begin;
        double firstTick, spanningTick;
        Lines beforeEnd, acrossEnd;
    };
    const Case cases[] = {
        // 09:00:00 to 10:00:00 at 20x, arriving after 180 s; at 179.9 s the face shows 09:59:58.
        {"a transition's arrival",
         [this] {
             f->osc.receive(packet(R"(/clock/start/time "10:00:00")"));
             c->transitionMode(false, 20);
         },
         179.9,
         2.5,
         {"/12:25", "/12:29", "/59:57"},
         {"/59:59", "/00:00", "/00:02"}},
        // The same distance as a catch-up to a target from a running clock.
        {"a catch-up's arrival",
         [this] {
             restart("09", "00", "00");
             f->osc.receive(packet(R"(/clock/catchup 20 "10:00:00")"));
         },
         179.9,
         2.5,
         {"/12:25", "/12:29", "/59:57"},
         {"/59:59", "/00:00", "/00:02"}},
        // 600 s behind at 09:00:00 gaining 4 s a second at 5x: they meet at 09:12:30 after 150 s.
        {"meeting live time",
         [this] {
             restart("09", "00", "00");
             time->set(time->now(), wallAt(33'000));
             c->transitionMode(true, 5);
         },
         149.5,
         0.75,
         {"/12:25"},
         {"/12:29"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        start(32'400); // 09:00:00
        enableSending();
        addTimed("10", "00", "05", "/00:05");
        addTimed("10", "00", "02", "/00:02");
        addTimed("09", "59", "59", "/59:59");
        addTimed("10", "00", "00", "/00:00");
        addTimed("09", "59", "57", "/59:57");
        addTimed("09", "12", "25", "/12:25");
        addTimed("09", "12", "29", "/12:29");
        k.begin();
        fired();
        tick(k.firstTick);
        EXPECT_EQ(fired(), k.beforeEnd);
        events.clear();
        tick(k.spanningTick);
        EXPECT_EQ(fired(), k.acrossEnd);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, Event::catchupCompleted);
        sink.close();
    }
}

TEST_F(Timed, SwitchingSendingOffAndOnStartsAfresh)
{
    start(32'400);
    enableSending();
    addTimed("09", "00", "05", "/five");
    addTimed("09", "00", "13", "/thirteen");
    tick(1);
    f->osc.setSendEnabled(false);
    time->advance(10); // no tick while it is off
    f->osc.setSendEnabled(true);
    tick(1);
    EXPECT_EQ(fired(), Lines{});
    tick(2);
    EXPECT_EQ(fired(), Lines{"/thirteen"});
}

TEST_F(Timed, AnEntryAddedForATimeJustPassedDoesNotFire)
{
    start(32'400);
    enableSending();
    addTimed("12", "00", "00", "/noon");
    tick(1);
    time->advance(10); // 09:00:11, the last sample is at 09:00:01
    addTimed("09", "00", "05", "/past");
    tick(1);
    EXPECT_EQ(fired(), Lines{});
}

TEST_F(Timed, RestartOnAnEntrySendsItOnceRightAfterStarted)
{
    start(30'000);
    enableSending();
    addTimed("00", "00", "00", "/midnight");
    addTimed("00", "00", "01", "/one");
    restart("00", "00", "00");
    EXPECT_EQ(sent, (Lines{"/clock/event started 00:00:00", "/midnight"}));
    sent.clear();
    tick(0.02);
    tick(1);
    EXPECT_EQ(sent, Lines{"/one"});
}

TEST_F(Timed, AddingAndRemoving)
{
    start(32'400);
    struct Case {
        TimeFields time;
        std::string command;
        const char* error;
    };
    const Case cases[] = {
        {fields("24", "00", "00"), "/cue/1", "Enter a valid 24-hour time."},
        {fields("9", "", "00"), "/cue/1", "Enter a valid 24-hour time."},
        {fields("09", "00", "00"), "cue/1", "Enter a valid OSC address and arguments."},
        {fields("09", "00", "00"), "  ", "Enter a valid OSC address and arguments."},
        {fields("09", "00", "00"), "/cue \"" + std::string(70'000, 'x') + "\"",
         "Enter a valid OSC address and arguments."},
    };
    for (const auto& k : cases) {
        f->timed.setScheduleTime(k.time);
        f->timed.setScheduleCommand(QString::fromStdString(k.command));
        f->timed.add();
        EXPECT_EQ(f->timed.scheduleError(), QString::fromUtf8(k.error)) << k.command.substr(0, 20);
        EXPECT_TRUE(f->timed.messages().empty());
        EXPECT_EQ(f->timed.scheduleCommand(), QString::fromStdString(k.command)); // kept for correction
    }
    f->timed.setScheduleTime(fields("9", "15", "0"));
    f->timed.setScheduleCommand(QStringLiteral("  /cue/12/start\n"));
    f->timed.add();
    EXPECT_EQ(f->timed.scheduleError(), std::nullopt);
    EXPECT_EQ(f->timed.scheduleCommand(), "");
    EXPECT_EQ(f->timed.scheduleTime(), fields("9", "15", "0"));
    addTimed("09", "15", "00", "/cue/13/start");
    ASSERT_EQ(f->timed.messages().size(), 2u);
    EXPECT_EQ(f->timed.messages()[0].seconds, 33'300);
    EXPECT_EQ(f->timed.messages()[0].command, "/cue/12/start");
    f->timed.remove(f->timed.messages()[0].id);
    ASSERT_EQ(f->timed.messages().size(), 1u);
    EXPECT_EQ(f->timed.messages()[0].command, "/cue/13/start");
}

// A face chasing incoming timecode: entries fire as the chased face passes them, frame after frame
// of corrections, never twice for a correction that steps back a hair; a jump of the code fires
// none of the times it jumps over, and is reported with "started" like the lock.
TEST_F(Timed, ChasedTimecodeFiresWhatThePlayedFacePassesAndNothingAcrossAJump)
{
    start(32'400);
    enableSending();
    for (const auto& [seconds, command] :
         {std::pair{36'005, "/cue/1"}, {36'010, "/skipped"}, {50'000, "/skipped/too"}, {50'002, "/cue/2"}}) {
        f->timed.setScheduleTime(TimeFields::fromSeconds(seconds));
        f->timed.setScheduleCommand(QString::fromUtf8(command));
        f->timed.add();
    }
    events.clear();
    using Follow = ClockController::Follow;
    c->followTimecode(36'004.5, time->now(), 1, Direction::forward, Follow::lock);
    // Frames every 40 ms, each a little off the face's course (the jitter of the graph), as a
    // sender's are.
    for (int i = 1; i <= 25; ++i) {
        tick(0.04);
        c->followTimecode(36'004.5 + 0.04 * i + (i % 2 ? 0.0003 : -0.0003), time->now(), 1,
                          Direction::forward, Follow::correct);
    }
    tick(0.02);
    EXPECT_EQ(fired(), Lines{"/cue/1"});

    c->followTimecode(50'001, time->now(), 1, Direction::forward, Follow::jump);
    tick(0.5);
    EXPECT_EQ(fired(), Lines{});
    tick(0.6);
    EXPECT_EQ(fired(), Lines{"/cue/2"});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, ClockTime::Event::started);
    EXPECT_EQ(events[1].first, ClockTime::Event::started);
    EXPECT_NEAR(events[1].second, 50'001, 1e-6);
}

} // namespace
} // namespace tarnwick::controllertest
