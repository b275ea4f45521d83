// Trust in the system clock at controller level: read when the view appears and every few seconds
// after, the readout's warning following every state, and one line per change of state.
#include "ControllerTests.h"

#include <QMetaObject>

namespace tarnwick::controllertest {
namespace {

class ClockSync : public ControllerTest {
protected:
    void startWith(ManualClockSync& kernel)
    {
        start(32'400, false);
        f->clockSync.setSource(kernel);
        QObject::connect(&f->clockSync, &ClockSyncWatch::stateChanged,
                         [this](const QString& line) { lines.push_back(line.toStdString()); });
        c->viewAppeared();
    }
    void fireTimer()
    {
        auto& timer = const_cast<QTimer&>(f->clockSync.timer());
        QMetaObject::invokeMethod(&timer, "timeout");
    }
    std::vector<std::string> lines;
};

TEST_F(ClockSync, TheWarningFollowsTheKernelAndEachNewStateIsLoggedOnce)
{
    ManualClockSync kernel(KernelClockStatus{false, 2'000, 50'000});
    startWith(kernel);
    EXPECT_EQ(f->clockSync.warning(), std::nullopt);
    EXPECT_TRUE(lines.empty()); // a trustworthy clock is nothing to report
    EXPECT_TRUE(f->clockSync.timer().isActive());
    EXPECT_EQ(f->clockSync.timer().interval(), 5'000);

    struct Step {
        std::optional<KernelClockStatus> status;
        std::optional<QString> warning;
        std::vector<std::string> newLines;
    } steps[] = {
        {KernelClockStatus{true, 16'000'000, 16'000'000},
         QStringLiteral("System clock not synchronised"),
         {"System clock not synchronised"}},
        // The same state with a known error: the warning says so, the log has nothing new.
        {KernelClockStatus{true, 40'000, 900'000},
         QStringLiteral("System clock not synchronised (estimated error 40 ms)"),
         {}},
        {KernelClockStatus{false, 250'000, 900'000},
         QStringLiteral("System clock not synchronised (estimated error 250 ms)"),
         {"System clock not synchronised (estimated error 250 ms)"}},
        {KernelClockStatus{false, 90'000, 900'000}, std::nullopt, {"System clock synchronised"}},
        {KernelClockStatus{false, 95'000, 900'000}, std::nullopt, {}},
        {std::nullopt, std::nullopt, {"System clock synchronisation cannot be read"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.newLines.empty() ? "no new state" : step.newLines.front());
        lines.clear();
        const auto before = f->clockSync.warning();
        kernel.set(step.status);
        EXPECT_EQ(f->clockSync.warning(), before); // read only when the timer fires
        fireTimer();
        EXPECT_EQ(f->clockSync.warning(), step.warning);
        EXPECT_EQ(lines, step.newLines);
    }
    c->viewDisappeared();
    EXPECT_FALSE(f->clockSync.timer().isActive());
}

TEST_F(ClockSync, AnUnsynchronisedClockIsReportedAsTheViewAppears)
{
    ManualClockSync kernel(KernelClockStatus{true, 16'000'000, 16'000'000});
    startWith(kernel);
    EXPECT_EQ(f->clockSync.warning(), QStringLiteral("System clock not synchronised"));
    EXPECT_EQ(lines, std::vector<std::string>{"System clock not synchronised"});
}

} // namespace
} // namespace tarnwick::controllertest
