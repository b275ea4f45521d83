// Timed messages fired by the engine tick: which entries leave, in which order, and when the
// sampler starts afresh so that nothing fires twice or for time that was skipped.
#include "ControllerTests.h"

#include <algorithm>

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

TEST_F(Timed, SwitchingSendingOffAndOnStartsAfresh)
{
    start(32'400);
    enableSending();
    addTimed("09", "00", "05", "/five");
    addTimed("09", "00", "13", "/thirteen");
    tick(1);
    c->setOscSendEnabled(false);
    time->advance(10); // no tick while it is off
    c->setOscSendEnabled(true);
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
        c->setScheduleTime(k.time);
        c->setScheduleCommand(QString::fromStdString(k.command));
        c->addTimedOSC();
        EXPECT_EQ(c->scheduleError(), QString::fromUtf8(k.error)) << k.command.substr(0, 20);
        EXPECT_TRUE(c->scheduledMessages().empty());
        EXPECT_EQ(c->scheduleCommand(), QString::fromStdString(k.command)); // kept for correction
    }
    c->setScheduleTime(fields("9", "15", "0"));
    c->setScheduleCommand(QStringLiteral("  /cue/12/start\n"));
    c->addTimedOSC();
    EXPECT_EQ(c->scheduleError(), std::nullopt);
    EXPECT_EQ(c->scheduleCommand(), "");
    EXPECT_EQ(c->scheduleTime(), fields("9", "15", "0"));
    addTimed("09", "15", "00", "/cue/13/start");
    ASSERT_EQ(c->scheduledMessages().size(), 2u);
    EXPECT_EQ(c->scheduledMessages()[0].seconds, 33'300);
    EXPECT_EQ(c->scheduledMessages()[0].command, "/cue/12/start");
    c->removeTimedOSC(c->scheduledMessages()[0].id);
    ASSERT_EQ(c->scheduledMessages().size(), 1u);
    EXPECT_EQ(c->scheduledMessages()[0].command, "/cue/13/start");
}

} // namespace
} // namespace tarnwick::controllertest
