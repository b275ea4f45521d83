#pragma once
// Shared fixture of the controller tests: the hub and its features over a memory store and a manual
// time source on 16 December 2026 in UTC, with every reported event and every message that leaves
// through the OSC link recorded in order.
#include "clock/Calendar.h"
#include "clock/TimeSource.h"
#include "controller/ClockFeatures.h"
#include "osc/OSCMessage.h"
#include "preferences/PreferencesStore.h"

#include "TestDay.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QLocale>
#include <QStandardPaths>
#include <QUdpSocket>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tarnwick::controllertest {

using test::t0;
using test::wallAt;

using Event = ClockTime::Event;
using Events = std::vector<std::pair<Event, double>>;

// A message as one readable line: the address and its arguments separated by spaces.
inline std::string line(const OSCMessage& m)
{
    std::string s = m.address;
    for (const auto& v : m.arguments) {
        s += ' ';
        if (const auto* i = std::get_if<std::int32_t>(&v))
            s += std::to_string(*i);
        else if (const auto* f = std::get_if<float>(&v))
            s += std::to_string(*f);
        else
            s += std::get<std::string>(v);
    }
    return s;
}

inline std::vector<std::uint8_t> packet(const std::string& text)
{
    const auto m = OSCMessage::fromText(text);
    EXPECT_TRUE(m) << text;
    return m ? m->packet() : std::vector<std::uint8_t>{};
}

inline TimeFields fields(const char* h, const char* m, const char* s)
{
    return {QString::fromUtf8(h), QString::fromUtf8(m), QString::fromUtf8(s)};
}

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useUtc();
        // The still-image store lives under the test-mode data folder, never the user's.
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Features whose window appeared with the wall clock at a time of day.
    void start(double wallSeconds, bool appear = true)
    {
        time = std::make_unique<ManualTimeSource>(t0, wallAt(wallSeconds));
        f = std::make_unique<ClockFeatures>(store, *time);
        c = &f->hub;
        QObject::connect(c, &ClockController::eventReported,
                         [this](ClockTime::Event e, double s) { events.emplace_back(e, s); });
        QObject::connect(&f->osc, &OSCLink::messageSent,
                         [this](const OSCMessage& m, bool) { sent.push_back(line(m)); });
        if (appear) c->viewAppeared();
    }

    // Sending on, to a loopback socket of our own that nobody reads.
    void enableSending()
    {
        ASSERT_TRUE(sink.bind(QHostAddress::LocalHost, 0));
        f->osc.setDestinationHost(QStringLiteral("127.0.0.1"));
        f->osc.setDestinationPort(QString::number(sink.localPort()));
        f->osc.setSendEnabled(true);
    }

    // Real time passes, then one engine step.
    void tick(double seconds)
    {
        time->advance(seconds);
        c->advancePlayback(time->now());
    }

    ClockTime::Reading reading() const { return c->currentReading(); }

    void restart(const char* h, const char* m, const char* s, const char* speed = "1")
    {
        c->setStartTime(fields(h, m, s));
        c->setSpeedText(QString::fromUtf8(speed));
        c->applyTime();
        ASSERT_FALSE(c->clock().isLive());
    }

    void addTimed(const char* h, const char* m, const char* s, const char* command)
    {
        f->timed.setScheduleTime(fields(h, m, s));
        f->timed.setScheduleCommand(QString::fromUtf8(command));
        f->timed.add();
        ASSERT_FALSE(f->timed.scheduleError()) << f->timed.scheduleError()->toStdString();
    }

    MemoryStore store;
    Preferences preferences{store}; // for writing what an earlier edition or a hand edit left
    std::unique_ptr<ManualTimeSource> time;
    QUdpSocket sink;
    Events events;
    std::vector<std::string> sent;
    std::unique_ptr<ClockFeatures> f; // last: goes first, while what it reports into still exists
    ClockController* c = nullptr;     // f->hub
};

} // namespace tarnwick::controllertest
