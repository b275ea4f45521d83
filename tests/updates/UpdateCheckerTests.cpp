/*
 * Walks the update checker through its daily schedule, its stored preferences and its notices,
 * first with a clock and a release source driven by hand, then with the real client against a
 * local server. In the fixture tests updateSchedule arms the loop, wake stands for its timer, and
 * answering the waiting request ends the check and sets a notice. The preference store carries the
 * last check time, the on/off setting and the dismissed release from one step to the next.
 * Advancing the clock moves wall and monotonic time together, while jumpWall moves the wall clock
 * alone.
 */
#include "LocalReleaseServer.h"
#include "preferences/UtcZone.h"
#include "updates/ReleaseService.h"
#include "updates/UpdateChecker.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QPointer>

#include <deque>
#include <memory>

namespace tarnwick {
namespace {

using Notice = UpdateChecker::ResultNotice;

// A release source the test answers by hand, so the schedule can be walked through without
// a network and without waiting.
class HandAnsweredReleases final : public ReleaseSource {
public:
    void availableRelease(QObject& context, Completion done) override
    {
        // The QPointer turns null when the context object is destroyed, so a late answer is
        // dropped instead of calling into a dead object.
        pending_.push_back({QPointer<QObject>(&context), std::move(done)});
        ++requests;
    }

    bool waiting() const { return !pending_.empty(); }
    void answer(const Result& result)
    {
        // ASSERT leaves only this helper, not the test that called it; a missing request is
        // recorded as a failure and the test goes on.
        ASSERT_TRUE(waiting());
        auto [context, done] = std::move(pending_.front());
        // The entry leaves the queue before its callback runs, so a callback that asks for another
        // release finds the queue already in order. Requests are answered oldest first.
        pending_.pop_front();
        if (context) done(result);
    }
    void answer(const Release& release) { answer(Result(std::optional<Release>(release))); }
    // A successful result that holds no release means the installed version is current; a Failure
    // means the question got no answer. The checker treats the two differently, so they must not
    // be mixed up.
    void answerCurrent() { answer(Result(std::optional<Release>())); }
    void answerFailure() { answer(Result(Failure{Failure::Kind::transport, QStringLiteral("offline")})); }

    // Counts requests made, not answered, so it keeps its value when pending_ empties.
    int requests = 0;

private:
    std::deque<std::pair<QPointer<QObject>, Completion>> pending_;
};

// How many times a signal fired.
template <typename Signal> std::shared_ptr<int> countEmissions(UpdateChecker& checker, Signal signal)
{
    // The lambda holds its own copy of the pointer, so the counter stays valid for both the
    // connection and the test, whichever ends first. Only emissions after this call are counted.
    auto count = std::make_shared<int>(0);
    QObject::connect(&checker, signal, [count] { ++*count; });
    return count;
}

// Lets the test stand in for the loop's timer.
class Checker final : public UpdateChecker {
public:
    using UpdateChecker::UpdateChecker;
    using UpdateChecker::wake;
};

// A fixed wall time keeps every expected date and wait independent of the day the tests run.
const WallDate start{std::chrono::seconds(1'797'000'000)};

Release release(const char* version, std::optional<std::string> build)
{
    return Release{version, std::move(build), "https://tarnwick.app/download"};
}

class CheckerTest : public ::testing::Test {
protected:
    // Takes a fraction of a second: 86400 - 0.5 becomes 86,399,500 ms, which the test close to the
    // deadline depends on. Call it before updateSchedule so the loop sees the date.
    void storeLastCheck(double secondsAgo)
    {
        const auto at =
            time.wallNow() - std::chrono::milliseconds(static_cast<std::int64_t>(secondsAgo * 1000));
        store.setValue(
            prefs::lastUpdateCheck.key(),
            QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count(),
                utcZone()));
    }
    // One automatic check: the loop's pass starts it, the source answers.
    void automaticCheckFinding(const ReleaseSource::Result& result)
    {
        // Two days is past the 24-hour interval, so the wake below must start a check rather than
        // wait.
        storeLastCheck(2 * 86400);
        checker.updateSchedule();
        checker.wake();
        ASSERT_TRUE(checker.isChecking());
        releases.answer(result);
        ASSERT_FALSE(checker.isChecking());
    }
    void automaticCheckFinding(const Release& r)
    {
        automaticCheckFinding(ReleaseSource::Result(std::optional(r)));
    }

    // The checker is built from the three members above it, so it has to stay declared last: it is
    // then constructed after them and destroyed before them.
    MemoryStore store;
    // The monotonic and wall readings start from unrelated values, so mixing the two clocks up
    // would show in the expected waits.
    ManualTimeSource time{Instant{5'000'000'000'000}, start};
    HandAnsweredReleases releases;
    Checker checker{store, releases, time};
};

TEST_F(CheckerTest, FirstPassChecksOnlyWhenTheLastCheckIsDue)
{
    struct Case {
        const char* what;
        std::optional<QVariant> lastCheck; // nothing: never checked
        bool checks;
        // A pass that starts a check waits a full 86400 s; one that does not waits for what is
        // left of the day, so 23 hours ago leaves 3600 and a minute ago leaves 86340.
        double nextPass; // seconds until the loop's next pass after the first one
    };
    // A negative argument gives a date ahead of the clock: ago(-3600) is one hour in the future.
    const auto ago = [&](double seconds) {
        const auto at = time.wallNow() - std::chrono::seconds(static_cast<std::int64_t>(seconds));
        return QVariant(QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count(), utcZone()));
    };
    // Exactly 24 hours already counts as due. A date in the future or a value that is no date is
    // treated like no date at all, so a bad entry cannot hold checks back.
    const Case cases[] = {
        {"first launch", std::nullopt, true, 86400},
        {"23 hours ago", ago(23 * 3600), false, 3600},
        {"a minute ago", ago(60), false, 86340},
        {"exactly 24 hours ago", ago(86400), true, 86400},
        {"25 hours ago", ago(25 * 3600), true, 86400},
        {"an hour in the future", ago(-3600), true, 86400},
        {"not a date", QVariant(QStringLiteral("yesterday")), true, 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own store and source, because a check writes its time to the store
        // and would decide the next case.
        MemoryStore defaults;
        if (c.lastCheck) defaults.setValue(prefs::lastUpdateCheck.key(), *c.lastCheck);
        HandAnsweredReleases source;
        Checker fresh(defaults, source, time);
        EXPECT_EQ(fresh.secondsUntilNextPass(), std::nullopt) << "started before updateSchedule";
        fresh.updateSchedule();
        fresh.wake();
        EXPECT_EQ(source.requests, c.checks ? 1 : 0);
        EXPECT_EQ(fresh.isChecking(), c.checks);
        if (c.checks) {
            // The source has not answered yet, so this shows that the time is written when the
            // check starts. The clock has not moved, hence the value is exactly start.
            EXPECT_EQ(defaults.readDate(prefs::lastUpdateCheck.key())->toSecsSinceEpoch(),
                      std::chrono::duration_cast<std::chrono::seconds>(start.time_since_epoch()).count());
        }
        // A loop that is not running gives nothing, which value_or turns into -1 so that the
        // comparison fails instead of reading an empty optional.
        EXPECT_NEAR(fresh.secondsUntilNextPass().value_or(-1), c.nextPass, 0.002);
    }
}

TEST_F(CheckerTest, LoopWaitsOnTheMonotonicClockThenChecks)
{
    // One hour is left of the day, so the first pass only sets a wait of 3600 s.
    storeLastCheck(23 * 3600);
    checker.updateSchedule();
    checker.wake();
    ASSERT_EQ(releases.requests, 0);

    time.advance(3599);
    checker.wake(); // the timer woke early (a slice of a long wait): nothing happens yet
    EXPECT_EQ(releases.requests, 0);
    // 3600 - 3599 leaves one second: an early wake keeps the original deadline and does not begin
    // a new wait.
    EXPECT_NEAR(checker.secondsUntilNextPass().value_or(-1), 1, 0.002);

    time.advance(1);
    checker.wake();
    EXPECT_EQ(releases.requests, 1);
    releases.answerFailure();
    // The check time was stored when the check started, so even a failure waits a full day.
    EXPECT_NEAR(checker.secondsUntilNextCheck(), 86400, 0.002);
    EXPECT_NEAR(checker.secondsUntilNextPass().value_or(-1), 86400, 0.002);

    // The wall clock set back two days: the next pass, due on the monotonic clock, finds the
    // last check in the future and checks.
    time.jumpWall(-48 * 3600);
    time.advance(86400);
    // The wall clock now stands 24 hours before the stored check (48 back, 24 forward). A loop
    // that waited for wall time would still have two days to go.
    checker.wake();
    EXPECT_EQ(releases.requests, 2);
}

TEST_F(CheckerTest, PassWithinASecondOfTheDeadlineWaitsTheShortestWait)
{
    // Half a second remains, less than the shortest wait, so the loop rounds the wait up rather
    // than waking again almost at once.
    storeLastCheck(86400 - 0.5);
    checker.updateSchedule();
    checker.wake();
    EXPECT_EQ(releases.requests, 0);
    EXPECT_NEAR(checker.secondsUntilNextPass().value_or(-1), UpdateChecker::shortestWait, 0.002);
    // One second covers both the half second left and the shortest wait, so this pass finds the
    // check due.
    time.advance(1);
    checker.wake();
    EXPECT_EQ(releases.requests, 1);
}

TEST_F(CheckerTest, TogglingStoresTheSettingAndRestartsTheLoop)
{
    const auto toggled = countEmissions(checker, &UpdateChecker::automaticChecksEnabledChanged);
    // Leaves one answered request behind, the count that the checks below compare with.
    automaticCheckFinding(ReleaseSource::Result(std::optional<Release>()));
    time.advance(30);

    checker.setAutomaticChecksEnabled(false);
    EXPECT_EQ(store.readBool(prefs::automaticUpdateChecks.key()), false);
    EXPECT_EQ(checker.secondsUntilNextPass(), std::nullopt);
    // Two days make a check overdue, so an unchanged request count can only come from the loop
    // being off.
    time.advance(2 * 86400);
    checker.wake(); // a timer event already on its way finds the loop cancelled
    EXPECT_EQ(releases.requests, 1);

    // Back on within a minute of the check (the wall clock had not moved in the meantime).
    time.jumpWall(-2 * 86400);
    checker.setAutomaticChecksEnabled(true);
    checker.wake();
    EXPECT_EQ(releases.requests, 1);
    // The wall clock is back at 30 s after the check, so 86400 - 30 = 86370 remain. The restarted
    // loop works this out from the stored time and not from the moment it was switched on.
    EXPECT_NEAR(checker.secondsUntilNextPass().value_or(-1), 86370, 0.002);
    EXPECT_EQ(store.readBool(prefs::automaticUpdateChecks.key()), true);

    // Setting the same value again still stores it but is no change for observers.
    checker.setAutomaticChecksEnabled(true);
    // One emission for off and one for on; the repeated call adds none.
    EXPECT_EQ(*toggled, 2);
}

TEST_F(CheckerTest, ReadsTheSettingOnceAndDefaultsToOn)
{
    // Only false, as a boolean or as the text "false", turns checks off. Anything unrecognised,
    // such as "no" or the number 0, falls back to the default of on.
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(), true},
        {QVariant(QStringLiteral("false")), false},
        {QVariant(false), false},
        {QVariant(QStringLiteral("true")), true},
        {QVariant(QStringLiteral("no")), true},
        {QVariant(0), true},
    };
    for (const auto& [stored, enabled] : cases) {
        MemoryStore defaults;
        // An invalid QVariant stands for a setting never written, so the key is left out of the
        // store. The value has to be stored before the checker is built.
        if (stored.isValid()) defaults.setValue(prefs::automaticUpdateChecks.key(), stored);
        HandAnsweredReleases source;
        Checker fresh(defaults, source, time);
        EXPECT_EQ(fresh.automaticChecksEnabled(), enabled) << stored.toString().toStdString();
        fresh.updateSchedule();
        fresh.wake();
        // No last check is stored, so an enabled checker is due on its first pass and the request
        // count shows whether the loop ran at all.
        EXPECT_EQ(source.requests, enabled ? 1 : 0);
    }
}

TEST_F(CheckerTest, ManualRequestDuringAnAutomaticCheckReportsThatCheck)
{
    const auto checking = countEmissions(checker, &UpdateChecker::isCheckingChanged);
    const auto manual = countEmissions(checker, &UpdateChecker::manualNoticeChanged);
    storeLastCheck(2 * 86400);
    checker.updateSchedule();
    checker.wake();
    time.advance(5);
    // The manual request joins the running check instead of sending a second one. The automatic
    // request after it must not take back the wish for a manual result.
    checker.startCheck(true);
    checker.startCheck(false);
    EXPECT_EQ(releases.requests, 1);
    EXPECT_TRUE(checker.wantsManualResult());
    // The stored check time is the one of the running check.
    EXPECT_NEAR(checker.secondsUntilNextCheck(), 86400 - 5, 0.002);

    releases.answer(release("2.1", "40"));
    EXPECT_EQ(checker.manualNotice(), Notice::available(release("2.1", "40")));
    EXPECT_EQ(checker.automaticNotice(), std::nullopt) << "reported in the alert, not the banner";
    EXPECT_FALSE(checker.wantsManualResult());
    EXPECT_FALSE(checker.isChecking());
    // Once when the check started and once when it ended; the two requests that joined it change
    // nothing.
    EXPECT_EQ(*checking, 2);
    EXPECT_EQ(*manual, 1);

    checker.clearManualNotice();
    checker.clearManualNotice();
    EXPECT_EQ(checker.manualNotice(), std::nullopt);
    // One emission for the notice being set and one for the first clear. Clearing an empty notice
    // is silent.
    EXPECT_EQ(*manual, 2);
}

TEST_F(CheckerTest, FinishedChecksSetTheNotices)
{
    const auto offered = release("2.1", "40");
    const ReleaseSource::Result found{std::optional(offered)};
    const ReleaseSource::Result current{std::optional<Release>()};
    const ReleaseSource::Result failed{ReleaseSource::Failure{ReleaseSource::Failure::Kind::timedOut, {}}};
    struct Case {
        const char* what;
        std::optional<Release> bannerBefore;
        bool manual;
        ReleaseSource::Result result;
        std::optional<Release> banner;
        std::optional<Notice> alert;
    };
    const auto older = release("2.0", "39");
    // An automatic success sets the banner to whatever was found, including nothing, while a
    // failure leaves it alone. A manual success moves the outcome to the alert and empties the
    // banner; a manual failure shows in the alert and keeps the banner, since nothing new was
    // learned about that release.
    const Case cases[] = {
        {"automatic, found", std::nullopt, false, found, offered, std::nullopt},
        {"automatic, found again", offered, false, found, offered, std::nullopt},
        {"automatic, a newer one replaces the banner", older, false, found, offered, std::nullopt},
        {"automatic, caught up", offered, false, current, std::nullopt, std::nullopt},
        {"automatic, failed", offered, false, failed, offered, std::nullopt},
        {"manual, found", older, true, found, std::nullopt, Notice::available(offered)},
        {"manual, current", offered, true, current, std::nullopt, Notice::current()},
        {"manual, failed", offered, true, failed, offered, Notice::unavailable()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStore defaults;
        HandAnsweredReleases source;
        Checker fresh(defaults, source, time);
        if (c.bannerBefore) {
            // The earlier banner comes from a real automatic check. startCheck does not ask
            // whether a check is due, so a second one can follow at the same clock time.
            fresh.startCheck(false);
            source.answer(*c.bannerBefore);
            ASSERT_EQ(fresh.automaticNotice(), c.bannerBefore);
        }
        // Connected after the earlier banner is in place, so that its own signal is not counted.
        const auto bannerChanged = countEmissions(fresh, &UpdateChecker::automaticNoticeChanged);
        fresh.startCheck(c.manual);
        source.answer(c.result);
        EXPECT_EQ(fresh.automaticNotice(), c.banner);
        EXPECT_EQ(fresh.manualNotice(), c.alert);
        // Finding the same release again must not signal a change: offered to offered gives 0,
        // offered to nothing gives 1.
        EXPECT_EQ(*bannerChanged, c.banner == c.bannerBefore ? 0 : 1);
    }
}

TEST_F(CheckerTest, DismissedReleaseIsNotOfferedAgainAutomatically)
{
    struct Case {
        const char* what;
        const char* dismissed;
        Release found;
        bool banner;
    };
    // The stored text is version, slash, build, and it must match as a whole. A release without a
    // build is "2.1/", so neither "2.1/40" nor a plain "2.1" hides it.
    const Case cases[] = {
        {"same version and build", "2.1/40", release("2.1", "40"), false},
        {"newer build", "2.1/40", release("2.1", "41"), true},
        {"newer version", "2.1/40", release("2.2", "40"), true},
        {"no build, dismissed without build", "2.1/", release("2.1", std::nullopt), false},
        {"no build, dismissed with build", "2.1/40", release("2.1", std::nullopt), true},
        {"dismissed text without the slash", "2.1", release("2.1", std::nullopt), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStore defaults;
        defaults.setValue(prefs::dismissedUpdate.key(), QString::fromUtf8(c.dismissed));
        HandAnsweredReleases source;
        Checker fresh(defaults, source, time);
        fresh.startCheck(false);
        source.answer(c.found);
        EXPECT_EQ(fresh.automaticNotice().has_value(), c.banner);

        // A manual check still reports a dismissed release in the alert.
        fresh.startCheck(true);
        source.answer(c.found);
        EXPECT_EQ(fresh.manualNotice(), Notice::available(c.found));
    }
}

TEST_F(CheckerTest, DismissingRemembersTheReleaseAndClearsOnlyItsBanner)
{
    const auto offered = release("2.1", "40");
    automaticCheckFinding(offered);
    ASSERT_EQ(checker.automaticNotice(), offered);

    // Build 39 is not the one on show, so it is remembered but the banner for build 40 stays. The
    // next dismissal overwrites it: only one release is remembered.
    checker.dismiss(release("2.1", "39"));
    EXPECT_EQ(store.readText(prefs::dismissedUpdate.key()), QStringLiteral("2.1/39"));
    EXPECT_EQ(checker.automaticNotice(), offered);

    // "Not Now" in the alert, then the next day's automatic check finds the same release.
    checker.dismiss(offered);
    EXPECT_EQ(store.readText(prefs::dismissedUpdate.key()), QStringLiteral("2.1/40"));
    EXPECT_EQ(checker.automaticNotice(), std::nullopt);
    // A full day after the first check the loop is due again, which makes this the second request.
    time.advance(86400);
    checker.wake();
    ASSERT_EQ(releases.requests, 2);
    releases.answer(offered);
    EXPECT_EQ(checker.automaticNotice(), std::nullopt);

    // The slash is written even without a build, the form that the match for dismissed releases
    // expects.
    checker.dismiss(release("2.2", std::nullopt));
    EXPECT_EQ(store.readText(prefs::dismissedUpdate.key()), QStringLiteral("2.2/"));
}

TEST(UpdateCheckerNotice, Messages)
{
    const std::pair<Notice, QString> cases[] = {
        {Notice::available(release("2.1", "40")), QStringLiteral("Tarnwick 2.1 (build 40) is available.")},
        {Notice::available(release("2.1", std::nullopt)), QStringLiteral("Tarnwick 2.1 is available.")},
        {Notice::current(), QStringLiteral("You\u2019re up to date.")},
        {Notice::unavailable(),
         QStringLiteral("Couldn\u2019t check for updates. Check your connection and try again.")},
    };
    for (const auto& [notice, message] : cases)
        EXPECT_EQ(notice.message(), message);
}

// The checker and the real client together, against a local server.
ReleaseService::Settings localService(const test::LocalReleaseServer& server)
{
    ReleaseService::Settings settings;
    settings.base = server.base();
    settings.installedVersion = QStringLiteral("2.0");
    settings.installedBuild = QStringLiteral("37");
    // Well below the 10 s that the tests wait, so a stalled server ends as a failed check before
    // the wait gives up.
    settings.limit = std::chrono::milliseconds(1500);
    return settings;
}

TEST(UpdateCheckerWithServer, FirstLaunchChecksFromTheEventLoopAndShowsTheBanner)
{
    test::LocalReleaseServer server;
    // Build 38 against the installed 37 with the same version, so the build alone makes this
    // release newer. The download address is put together at run time from the server's own base.
    server.setResponse(test::LocalReleaseServer::json(R"({"version":"2.0","build":"38","downloadUrl":")" +
                                                      server.base().toUtf8() + "/download\"}"));
    ReleaseService service(localService(server));
    MemoryStore defaults;
    ManualTimeSource time{Instant{1}, start};
    // The plain class, without wake: here only the checker's own timer can start the pass, once
    // the event loop runs.
    UpdateChecker checker(defaults, service, time);
    checker.updateSchedule();
    EXPECT_EQ(server.requests().size(), 0) << "the loop runs from the event loop, not inside updateSchedule";

    ASSERT_TRUE(test::waitUntil([&] { return checker.automaticNotice().has_value(); }, 10000));
    EXPECT_EQ(checker.automaticNotice()->label(), "2.0 (build 38)");
    EXPECT_EQ(checker.manualNotice(), std::nullopt);
    EXPECT_FALSE(checker.isChecking());
    // Gives a wrongly repeated request time to arrive before the count is taken.
    test::spin(100);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(UpdateCheckerWithServer, ManualChecksReportWhatTheServerSaid)
{
    test::LocalReleaseServer server;
    ReleaseService service(localService(server));
    MemoryStore defaults;
    ManualTimeSource time{Instant{1}, start};
    UpdateChecker checker(defaults, service, time);

    server.setResponse(test::LocalReleaseServer::json(R"({"version":"2.1","build":"40","downloadUrl":")" +
                                                      server.base().toUtf8() + "/download\"}"));
    checker.startCheck(true);
    // This wait relies on isChecking being true as soon as startCheck returns; otherwise it would
    // end before the answer came.
    ASSERT_TRUE(test::waitUntil([&] { return !checker.isChecking(); }, 10000));
    ASSERT_TRUE(checker.manualNotice());
    EXPECT_EQ(checker.manualNotice()->message(), QStringLiteral("Tarnwick 2.1 (build 40) is available."));
    EXPECT_EQ(checker.manualNotice()->release()->downloadUrl, (server.base() + "/download").toStdString());

    // The server stops answering, so the client's 1.5 s limit ends the check. The new notice has
    // to replace the one left from the first check, which was not cleared.
    server.setBehaviour(test::LocalReleaseServer::Behaviour::stall);
    checker.startCheck(true);
    ASSERT_TRUE(test::waitUntil([&] { return !checker.isChecking(); }, 10000));
    EXPECT_EQ(checker.manualNotice(), Notice::unavailable());
    EXPECT_EQ(server.requests().size(), 2);
}

} // namespace
} // namespace tarnwick
