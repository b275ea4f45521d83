// When a publisher lets frames out, checked against hand-moved instants.
#include "feeds/FramePacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnwick {
namespace {

// The two identities are fixed and different, so a repeated offer of one still compares equal from
// step to step, and going from stillA to stillB is a real change.
const QUuid stillA = QUuid::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
const QUuid stillB = QUuid::fromString(QStringLiteral("{22222222-2222-2222-2222-222222222222}"));

enum class Offer { view, stillA, stillB };

// One call to shouldSend with its expected answer. Rows in the table fill the fields by position,
// so a new field belongs at the end, with a default, or existing rows change meaning. The time
// counts from the start of the scenario, not from the step before.
struct Step {
    std::int64_t ms;
    Offer offer;
    bool flip;
    bool clients;
    bool expectSend;
    bool delivered = true; // false: the sink had no free buffer, nothing went out
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// A view has no identity of its own, so it becomes nullopt; this is how the pacing is told a live
// view from a still.
std::optional<QUuid> identity(Offer offer)
{
    switch (offer) {
    case Offer::view:
        return std::nullopt;
    case Offer::stillA:
        return stillA;
    case Offer::stillB:
        return stillB;
    }
    // Reached only by a value that is none of the enumerators, which would otherwise run off the
    // end of the function.
    return std::nullopt;
}

class FramePacingTest : public testing::TestWithParam<Scenario> {};

TEST_P(FramePacingTest, SendsExactlyTheExpectedFrames)
{
    // One object serves all steps of a scenario, so each answer depends on what earlier steps
    // recorded.
    FramePacing pacing;
    // Instants are in nanoseconds: a step at 1000 ms becomes 6,000,000,000.
    const Instant start{5'000'000'000};
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        const Instant now{start.nanoseconds + step.ms * 1'000'000};
        const bool send = pacing.shouldSend(now, identity(step.offer), step.flip, step.clients);
        // A mismatch does not end the loop, but the record then follows the actual answer, so
        // later steps may fail only as a consequence of the first.
        EXPECT_EQ(send, step.expectSend) << "step " << i << " at " << step.ms << " ms";
        // Only a delivered frame is recorded. In the undelivered scenario the sends at 0 and 33 ms
        // leave no record, so the offer at 66 ms still counts as a first frame.
        if (send && step.delivered) pacing.recordSent(now, identity(step.offer), step.flip);
    }
}

// The second runs from the last recorded send, not from the last call: after the send at 1000 ms,
// the refused call at 1033 moves nothing, and 2033 is due because 1033 ms have passed. Scenario
// names become test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, FramePacingTest,
    testing::Values(Scenario{"FirstFrameAlwaysGoesOutEvenForAStillWithoutReceivers",
                             {{0, Offer::stillA, false, false, true},
                              {10, Offer::stillA, false, false, false}}},
                    Scenario{"ViewWithoutReceiversOncePerSecond",
                             {{0, Offer::view, false, false, true},
                              {33, Offer::view, false, false, false},
                              {999, Offer::view, false, false, false},
                              {1000, Offer::view, false, false, true}, // one second exactly is due
                              {1033, Offer::view, false, false, false},
                              {2033, Offer::view, false, false, true}}},
                    Scenario{"ViewWithReceiversEveryCall",
                             {{0, Offer::view, false, true, true},
                              {33, Offer::view, false, true, true},
                              {34, Offer::view, false, true, true},
                              {67, Offer::view, false, false, false}}}, // receiver gone: back to 1 per s
                    Scenario{"StillIsNeverLiveRepeatedOncePerSecond",
                             {{0, Offer::stillA, false, true, true},
                              {500, Offer::stillA, false, true, false},
                              {999, Offer::stillA, false, true, false},
                              {1000, Offer::stillA, false, true, true}}},
                    Scenario{"FlipChangeOrNewStillGoesOutAtOnce",
                             {{0, Offer::stillA, false, false, true},
                              {100, Offer::stillA, true, false, true},
                              {200, Offer::stillA, true, false, false},
                              {300, Offer::stillB, true, false, true},
                              {400, Offer::view, true, false, true}, // still → view is a change too
                              {500, Offer::view, true, false, false}}},
                    Scenario{"UndeliveredFrameIsOfferedAgain",
                             {{0, Offer::stillA, false, false, true, false},
                              {33, Offer::stillA, false, false, true, false},
                              {66, Offer::stillA, false, false, true},
                              {99, Offer::stillA, false, false, false},
                              {500, Offer::view, false, false, true, false},
                              // the dropped view frame left the still's record as it was
                              {501, Offer::stillA, false, false, false}}}),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarnwick
