// The socket's messages: the course and the time exchanges in milliseconds since the server's
// start, and the one message a page may send, decoded strictly and bounded.
#include "web/WebMessages.h"

#include "TestDay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tarnwick;
using namespace tarnwick::web;
using json = nlohmann::json;

TEST(WebMessages, TheCourseTravelsInMillisecondsSinceTheServersStart)
{
    const Instant epoch = test::t0;
    ViewCourse view;
    view.course.count = 2;
    view.course.pieces[0] = {test::after(10), 3599.5, 1, 1, false, false, false};
    view.course.pieces[1] = {test::after(10.5), 3600, 0, 1, false, false, true};
    view.secondsHand = {true, false, false};
    const json m = json::parse(stateMessage(view, epoch, test::after(10.25)));
    EXPECT_EQ(m["type"], "state");
    EXPECT_EQ(m["epoch"], epochName(epoch));
    EXPECT_EQ(m["sent"], 10'250.0);
    ASSERT_EQ(m["pieces"].size(), 2u);
    EXPECT_EQ(m["pieces"][0]["t"], 10'000.0);
    EXPECT_EQ(m["pieces"][0]["s"], 3599.5);
    EXPECT_EQ(m["pieces"][1]["t"], 10'500.0);
    EXPECT_EQ(m["pieces"][1]["stopped"], true);
    EXPECT_EQ(m["pieces"][1]["r"], 0.0);
    EXPECT_EQ(m["pieces"][0]["secondsHand"], true);
    EXPECT_EQ(m["pieces"][1]["secondsHand"], false);
    // Each piece carries the badges a stage screen shows for it.
    EXPECT_EQ(m["pieces"][0]["badges"], json::array());
    EXPECT_EQ(m["pieces"][1]["badges"], json::array({"Stopped"}));

    const json sync = json::parse(syncReply(1234.5678, epoch, test::after(2.000001)));
    EXPECT_EQ(sync["client"], 1234.5678);
    EXPECT_DOUBLE_EQ(sync["server"].get<double>(), 2000.001);
    EXPECT_EQ(sync["epoch"], epochName(epoch));
    EXPECT_NE(epochName(test::t0), epochName(test::after(1))); // another start, another name
}

TEST(WebMessages, ThePagesOwnCopyOfTheClockIsTheMessagesAsSentAndCannotEndItsScriptElement)
{
    const std::string face =
        R"({"dial":"<g class=\"dial\"><path d=\"M0 0Z\"/></g></script><script>x</script>","type":"face"})";
    const std::string state = stateMessage(ViewCourse{ClockCourse::still(), {}}, test::t0, test::t0);
    const std::string block = initialBlock(face, state, test::t0, test::after(0.5));
    EXPECT_EQ(block.find("</"), std::string::npos);
    // Byte for byte what the page has always read: both messages as the socket sends them, under
    // sorted keys, with every "</" written "<\/".
    EXPECT_EQ(block,
              R"({"face":{"dial":"<g class=\"dial\"><path d=\"M0 0Z\"/><\/g><\/script><script>x<\/script>",)"
              R"("type":"face"},"server":500.0,"state":)" +
                  state + "}");
    const json m = json::parse(block);
    EXPECT_EQ(m["face"], json::parse(face));
    EXPECT_EQ(m["state"], json::parse(state));
}

TEST(WebMessages, OnlyAWholeTimeExchangeIsTakenFromAPage)
{
    struct Case {
        std::string text;
        // Comparing variants checks which alternative is held as well as its value, so one kind of
        // error cannot pass for another.
        std::variant<SyncRequest, ViewerMessageError> expected;
    };
    // Text that parses but is not exactly the two expected members is unknown; text that does not
    // parse is notJSON. The last case is 275 characters long and also has an extra member, so its
    // answer shows that length is judged before content.
    const Case cases[] = {
        {R"({"type":"sync","client":1520.125})", SyncRequest{1520.125}},
        {R"({"client":-3,"type":"sync"})", SyncRequest{-3}},
        {R"({"type":"sync","client":"1"})", ViewerMessageError::unknown},
        {R"({"type":"sync"})", ViewerMessageError::unknown},
        {R"({"type":"sync","client":1,"x":2})", ViewerMessageError::unknown},
        {R"({"type":"setTime","client":1})", ViewerMessageError::unknown},
        {R"({"type":"sync","client":1e400})", ViewerMessageError::notJSON}, // out of range of a double
        {R"([{"type":"sync","client":1}])", ViewerMessageError::unknown},
        {R"({"type":"sync","client":1)", ViewerMessageError::notJSON},
        {"", ViewerMessageError::notJSON},
        {R"({"type":"sync","client":1,"pad":")" + std::string(240, 'x') + R"("})",
         ViewerMessageError::tooLong},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeViewerMessage(c.text), c.expected) << c.text;
}
