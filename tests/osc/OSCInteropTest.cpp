// liblo's command-line tools as an outside OSC program: what they send is understood, and what we
// send is understood by them.
#include "osc/OSCUDP.h"

#include "EventLoop.h"

#include "Loopback.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>

#include <optional>
#include <vector>

namespace tarnwick {
namespace {

TEST(OSCInterop, ListenerDecodesWhatOscsendSends)
{
    const int port = test::freeUdpPort();
    // Declared before result so that it outlives the listener, whose callback appends to it by
    // reference.
    std::vector<std::optional<OSCMessage>> received;
    auto result =
        OSCUDP::listen(port, [&](auto bytes) { received.push_back(OSCMessage::fromPacket(bytes)); });
    ASSERT_TRUE(std::holds_alternative<OSCUDP::Listener>(result));

    const QString oscsend = test::outsideTool("oscsend");
    ASSERT_FALSE(oscsend.isEmpty());
    // execute() returns once oscsend has ended, with its exit code, so 0 shows the tool ran
    // without error before the wait begins.
    ASSERT_EQ(QProcess::execute(oscsend, {"127.0.0.1", QString::number(port), "/x", "is", "20", "hello"}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), (OSCMessage{"/x", {std::int32_t(20), std::string("hello")}}));
}

TEST(OSCInterop, OscdumpDecodesWhatWeSend)
{
    const int port = test::freeUdpPort();
    int failures = 0;
    const OSCMessage message{"/x", {std::int32_t(20), 2.5f, std::string("hello")}};
    OSCUDP::Sender sender;
    const auto line = test::firstOscdumpLine(port, [&] {
        // A send can fail in two ways: at once, through the return value, or later, through the
        // callback, which adds to failures. Both are checked.
        const auto refused = sender.send(message, "127.0.0.1", port, [&](std::optional<OSCError> error) {
            failures += error.has_value();
        });
        EXPECT_EQ(refused, std::nullopt);
    });
    ASSERT_TRUE(line);
    EXPECT_EQ(failures, 0);
    const QByteArray firstLine = *line;
    // oscdump prints a time stamp before the address, so only the end is compared; it writes
    // floats with six decimals, hence 2.500000.
    EXPECT_TRUE(firstLine.endsWith(R"( /x ifs 20 2.500000 "hello")")) << firstLine.toStdString();
}

} // namespace
} // namespace tarnwick
