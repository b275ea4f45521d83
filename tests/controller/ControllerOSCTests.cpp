// Remote control and the send path of the controller, without the network: datagrams are handed
// to the OSC link directly, and what leaves is observed where the send path hands it on.
#include "ControllerTests.h"

#include <functional>

namespace tarnwick::controllertest {
namespace {

using RemoteControl = ControllerTest;

// Every command of the remote-control table, from a live clock at 09:00:00 or from a playback
// clock started at 10:00:00 one second ago (running, or paused there).
TEST_F(RemoteControl, EveryCommandDoesWhatTheOnScreenControlDoes)
{
    // Sets the clock before the command: live reads 32'400 (09:00:00), running and paused read
    // 36'001, one second after a 10:00:00 start.
    enum From { live, running, paused };
    struct Case {
        const char* text;
        From from;
        Events events;
        // Runs after the command. It captures by reference, so it sees the controller that start()
        // set up for its own case, not the one present when the table was built.
        std::function<void()> check;
        const char* before = nullptr; // a command received first
    };
    // Leaving live reports a started event, while commands to a running clock report nothing
    // unless they pause it. The colours are stored as fractions of 255: 80 hex is 128, and 128 /
    // 255 = 0.5019608; 66 hex is 102, giving 0.4.
    const Case cases[] = {
        {"/clock/start",
         live,
         {{Event::started, 32'400}},
         [&] {
             EXPECT_EQ(reading().seconds, 32'400);
             EXPECT_FALSE(c->clock().isLive());
         }},
        {"/clock/stop", running, {{Event::paused, 36'001}}, [&] { EXPECT_TRUE(reading().isPaused); }},
        {"/clock/stop", paused, {}, [&] { EXPECT_TRUE(reading().isPaused); }},
        {"/clock/mode/toggle", live, {{Event::started, 32'400}}, [&] { EXPECT_FALSE(c->clock().isLive()); }},
        {"/clock/mode/toggle", running, {}, [&] { EXPECT_TRUE(c->clock().isLive()); }},
        {"/clock/mode/live", running, {}, [&] { EXPECT_TRUE(c->clock().isLive()); }},
        {"/clock/mode/playback",
         live,
         {{Event::started, 32'400}},
         [&] { EXPECT_FALSE(c->clock().isLive()); }},
        {"/clock/mode/playback 20",
         live,
         {{Event::started, 32'400}},
         [&] {
             // With a multiplier, playback begins at the live time and runs at speed 20 towards
             // the configured start of 10:00:00, which the earlier command set. That is why the
             // event carries 32'400 and not 36'000.
             EXPECT_TRUE(c->clock().transitioningToPlayback);
             EXPECT_EQ(c->clock().catchupTarget, 36'000.0);
             EXPECT_EQ(c->clock().speed, 20);
         },
         R"(/clock/start/time "10:00:00")"},
        {"/clock/mode/live 20",
         running,
         {},
         [&] {
             // A multiplier turns the return to live into a catch-up, which liveDistance marks;
             // without one the clock is live at once.
             EXPECT_TRUE(c->clock().liveDistance);
             EXPECT_EQ(c->clock().speed, 20);
         }},
        {"/clock/multiplier 2.5",
         live,
         {{Event::started, 32'400}},
         [&] {
             // Setting a multiplier on a live clock also starts playback, as the started event
             // shows.
             EXPECT_EQ(c->speedText(), "2.5");
             EXPECT_EQ(c->clock().speed, 2.5);
         }},
        {"/clock/multiplier 20",
         running,
         {},
         [&] {
             // The text keeps one decimal, and the new speed applies to the running clock at once
             // without a restart.
             EXPECT_EQ(c->speedText(), "20.0");
             EXPECT_EQ(c->configuredSpeed(), 20);
             EXPECT_EQ(reading().multiplier, 20);
         }},
        {R"(/clock/face/colour "#00ff80")",
         live,
         {},
         [&] { EXPECT_EQ(store.value("faceColor").toString(), "0.0,1.0,0.5019608"); }},
        {R"(/clock/face/colour "#FF6633")",
         live,
         {},
         [&] { EXPECT_EQ(store.value("faceColor").toString(), "1.0,0.4,0.2"); }},
        {"/clock/direction reverse",
         live,
         {{Event::started, 32'400}},
         [&] { EXPECT_EQ(c->clock().direction, Direction::reverse); }},
        {R"(/clock/start/time "09:30:00")",
         running,
         {},
         [&] {
             // 09:30:00 is 9 × 3600 + 30 × 60 = 34'200.
             EXPECT_EQ(c->configuredStart(), 34'200);
             EXPECT_EQ(c->startTime(), fields("09", "30", "00"));
             EXPECT_EQ(reading().seconds, 36'001); // used by the next start, not now
         }},
        {R"(/clock/stop/time "10:00:05")",
         running,
         {},
         [&] {
             // Receiving a stop time also switches the stop on, and the running clock takes the
             // target immediately, here four seconds ahead of its reading.
             EXPECT_TRUE(c->stopEnabled());
             EXPECT_EQ(c->stopTarget(), 36'005);
             EXPECT_EQ(c->stopTime(), fields("10", "00", "05"));
             EXPECT_EQ(c->clock().stopTarget, 36'005.0);
         }},
        {R"(/clock/catchup 20 "09:15:00")",
         live,
         {{Event::started, 32'400}},
         [&] {
             // From live, the catch-up records the current time as the start. The target is 33'300
             // − 32'400 = 900 seconds away, which speed 20 covers in 45 seconds, so the clock has
             // just arrived.
             EXPECT_EQ(c->configuredStart(), 32'400);
             EXPECT_EQ(c->startTime(), fields("09", "00", "00"));
             EXPECT_EQ(c->clock().catchupTarget, 33'300.0);
             time->advance(45);
             EXPECT_NEAR(reading().seconds, 33'300, 1e-6);
         }},
        {R"(/clock/catchup 20 "11:00:00")",
         running,
         {},
         [&] { EXPECT_EQ(c->clock().catchupTarget, 39'600.0); }},
        {R"(/clock/catchup 20 "11:00:00")",
         paused,
         {{Event::resumed, 36'001}},
         [&] {
             // A catch-up sent to a paused clock resumes it from where it stood, 36'001, and
             // reports that.
             EXPECT_FALSE(reading().isPaused);
             EXPECT_EQ(c->clock().catchupTarget, 39'600.0);
             EXPECT_EQ(c->configuredStart(), 36'000); // only a live clock records a start
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.text << " from " << k.from);
        // Starts each case afresh, so no command depends on the one before it.
        start(32'400);
        if (k.from != live) {
            restart("10", "00", "00");
            tick(1);
            if (k.from == paused) c->togglePlayback(true);
        }
        if (k.before) f->osc.receive(packet(k.before));
        // Drops the events caused by the set-up, including those of the earlier command, so that
        // only the tested command's events are compared.
        events.clear();
        const auto datagram = packet(k.text);
        f->osc.receive(datagram);
        EXPECT_EQ(events, k.events);
        // The status names the command with its arguments (a string without spaces unquoted).
        EXPECT_EQ(f->osc.lastReceived(),
                  QStringLiteral("Received ") + QString::fromUtf8(k.text).remove(QLatin1Char('"')));
        k.check();
    }
}

TEST_F(RemoteControl, BadPacketsAndUnknownCommandsChangeNothing)
{
    const QString invalid = QStringLiteral("Invalid OSC message.");
    // An unknown command keeps the sentence and names what arrived, shortened for one line.
    const auto unknown = [](const char* received) {
        return QStringLiteral("Unknown OSC command or invalid arguments. Received ") +
               QString::fromUtf8(received);
    };
    // OSC packets have a size that is a multiple of four, so dropping one byte is enough to make
    // this one malformed.
    auto truncated = packet("/clock/start");
    truncated.pop_back();
    // Covers each way the status line shortens or marks what arrived: the tab becomes a
    // replacement character, the empty string and the one with a space are quoted, the 40 x's are
    // cut with an ellipsis, and a last ellipsis stands for the numbers 1 and 2.
    const OSCMessage noisy{
        "/clock/nothing",
        {std::string("a\tb"), std::string(""), std::string("two words"), std::string(40, 'x'), 1, 2}};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        QString status;
    };
    // Bytes that do not decode as OSC give the fixed sentence. A well-formed message with an
    // unknown address or unacceptable arguments is repeated in the status.
    const Case cases[] = {
        {"empty", {}, invalid},
        {"truncated", truncated, invalid},
        {"not OSC", {0xff, 0x00, 0x12, 0x34}, invalid},
        {"argument to start", packet("/clock/start 1"), unknown("/clock/start 1")},
        {"unknown address", packet("/clock/nothing"), unknown("/clock/nothing")},
        {"multiplier out of range", packet("/clock/multiplier 1001"), unknown("/clock/multiplier 1001")},
        {"not a colour", packet(R"(/clock/face/colour "#GG0000")"), unknown("/clock/face/colour #GG0000")},
        {"catch-up to live at 1", packet("/clock/mode/live 1"), unknown("/clock/mode/live 1")},
        {"hour 24", packet(R"(/clock/start/time "24:00:00")"), unknown("/clock/start/time 24:00:00")},
        {"control characters, empty and long strings, many arguments", noisy.packet(),
         unknown("/clock/nothing a\uFFFDb \"\" \"two words\" xxxxxxxxxxxxxxxxxxxxxxx\u2026 …")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        start(32'400);
        // Speed 3 gives the clock and the speed text a value of their own, so a rejected command
        // that reset them would be noticed.
        restart("10", "00", "00", "3");
        tick(1);
        events.clear();
        // Taken after the set-up and with no time passing before the comparison, so any difference
        // comes from the packet.
        const ClockTime before = c->clock();
        const QVariantMap prefsBefore = store.snapshot();
        const qint64 startBefore = c->configuredStart();
        f->osc.receive(k.bytes);
        EXPECT_EQ(f->osc.lastReceived(), k.status);
        EXPECT_EQ(c->clock(), before);
        EXPECT_EQ(store.snapshot(), prefsBefore);
        EXPECT_EQ(c->configuredStart(), startBefore);
        EXPECT_EQ(c->speedText(), "3.0");
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(RemoteControl, NothingLeavesWhileSendingIsOff)
{
    start(32'400);
    c->setMode(false);
    f->osc.setMessageText(QStringLiteral("/cue/1/start"));
    f->osc.sendCustomMessage();
    // Pausing makes the second event; the first came from leaving live. The custom message sent
    // between them is dropped without setting a status.
    c->togglePlayback(true);
    EXPECT_EQ(events.size(), 2u); // still reported inside the program...
    EXPECT_TRUE(sent.empty());    // ...but nothing is handed on
    EXPECT_EQ(f->osc.sendStatus(), std::nullopt);
}

TEST_F(RemoteControl, EventMessagesAndCustomMessages)
{
    // The fraction tells truncation from rounding: 32'400.75 has to appear as 09:00:00, and an
    // hour later 36'000.75 as 10:00:00.
    start(32'400.75);
    enableSending();
    c->setMode(false);
    time->advance(3'600);
    c->togglePlayback(true);
    EXPECT_EQ(sent,
              (std::vector<std::string>{"/clock/event started 09:00:00", "/clock/event paused 10:00:00"}));
    sent.clear();

    // The quotes only delimit the string argument and are not part of it, so the message carries 1
    // and go.
    f->osc.setMessageText(QStringLiteral("/cue/12/start 1 \"go\""));
    f->osc.sendCustomMessage();
    EXPECT_EQ(sent, (std::vector<std::string>{"/cue/12/start 1 go"}));
    EXPECT_EQ(f->osc.messageText(), "/cue/12/start 1 \"go\""); // the field keeps its text
    // Without the leading slash this is no OSC address; the send reports that and hands nothing
    // on, so the count stays at one.
    f->osc.setMessageText(QStringLiteral("cue/12"));
    f->osc.sendCustomMessage();
    EXPECT_EQ(f->osc.sendStatus(), QStringLiteral("Invalid OSC message."));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(RemoteControl, DestinationsThatCannotBeUsed)
{
    struct Case {
        const char* host;
        const char* port;
        const char* status;
    };
    // Text that is not a plain number, or is too large to read as one, gets the sentence about the
    // port. A number that can be read but is no usable port, such as 70000, gets the one about the
    // destination, as does an unusable host.
    const Case cases[] = {
        {"127.0.0.1", " 53000", "Enter a port from 1 to 65535."},
        {"127.0.0.1", "5300o", "Enter a port from 1 to 65535."},
        {"127.0.0.1", "99999999999999999999", "Enter a port from 1 to 65535."},
        {"127.0.0.1", "70000", "Enter a destination host and port."},
        {"127.0.0.1", "0", "Enter a destination host and port."},
        {"", "53000", "Enter a destination host and port."},
        {"local host", "53000", "Enter a destination host and port."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << '"' << k.host << "\" \"" << k.port << '"');
        start(32'400);
        f->osc.setSendEnabled(true);
        f->osc.setDestinationHost(QString::fromUtf8(k.host));
        f->osc.setDestinationPort(QString::fromUtf8(k.port));
        f->osc.setMessageText(QStringLiteral("/cue/1"));
        f->osc.sendCustomMessage();
        // Read directly after the send, so these problems are found before any network activity.
        EXPECT_EQ(f->osc.sendStatus(), QString::fromUtf8(k.status));
    }
}

// Any change of where messages go clears the send status; setting a value it already has is no
// change. Switching sending also starts the timed-message sampler afresh.
TEST_F(RemoteControl, DestinationChangesClearTheStatus)
{
    struct Case {
        const char* name;
        // Takes the features as a parameter because the table is built before start() sets them up
        // for each case.
        std::function<void(ClockFeatures&)> change;
        bool clears;
    };
    const Case cases[] = {
        {"host", [](ClockFeatures& f) { f.osc.setDestinationHost(QStringLiteral("localhost")); }, true},
        {"same host", [](ClockFeatures& f) { f.osc.setDestinationHost(QStringLiteral("127.0.0.1")); }, false},
        {"port", [](ClockFeatures& f) { f.osc.setDestinationPort(QStringLiteral("53001")); }, true},
        {"type", [](ClockFeatures& f) { f.osc.setDestinationType(OSCDestinationType::qlab); }, true},
        {"workspace", [](ClockFeatures& f) { f.osc.setQlabWorkspace(QStringLiteral("W1")); }, true},
        {"passcode", [](ClockFeatures& f) { f.osc.setQlabPasscode(QStringLiteral("1234")); }, true},
        {"sending off", [](ClockFeatures& f) { f.osc.setSendEnabled(false); }, true},
        {"view gone", [](ClockFeatures& f) { f.hub.viewDisappeared(); }, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        store.remove(QStringLiteral("oscDestinationHost"));
        start(32'400);
        f->osc.setSendEnabled(true);
        // A port that is not a number makes the send below fail at once, which provides a status
        // to clear.
        f->osc.setDestinationPort(QStringLiteral("x"));
        f->osc.setMessageText(QStringLiteral("/cue/1"));
        f->osc.sendCustomMessage();
        ASSERT_TRUE(f->osc.sendStatus());
        k.change(*f);
        // Both directions are checked: the status has to vanish for a real change and to survive
        // when the value is the same.
        EXPECT_EQ(!f->osc.sendStatus().has_value(), k.clears);
    }
}

TEST_F(RemoteControl, SwitchingSendingForgetsTheTimedMessageSample)
{
    start(32'400);
    enableSending();
    // Noon is far from the clock's 09:00:01 after the tick, so the message is not due; the entry
    // is there to have the sampler take a sample.
    addTimed("12", "00", "00", "/noon");
    tick(1);
    // Confirms that there is a sample to forget; without it the last check could pass with nothing
    // having been cleared.
    ASSERT_TRUE(f->timed.lastSample());
    f->osc.setSendEnabled(false);
    EXPECT_FALSE(f->timed.lastSample());
}

} // namespace
} // namespace tarnwick::controllertest
