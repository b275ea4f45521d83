// The program side of the browser tests and of the web view measurements: the real features with
// its web view on the system's clocks, driven line by line over standard input by the test, which
// reads the answers (one JSON object a line) on standard output.
//
//   tarnwick-web-probe PORT
//
//   restart SECONDS SPEED   start playback at a time of day and speed (as Set Time does)
//   pause                   the play/pause button
//   stop SECONDS            arm the stop time
//   catchup MULTIPLIER      catch up with live time at a multiplier
//   live                    back to live time
//   pref KEY VALUE          store a preference (appearance) and tell the views
//   web on|off              the web view setting
//   readings WALL_MS...     the face's reading at each wall-clock instant (ms since the epoch)
//   hands SECONDS           the hands' points as the face lays them out on 1000 x 1000
//   viewers                 how many pages are connected
//   quit
#include "controller/ClockFeatures.h"
#include "face/FaceAppearance.h"
#include "face/FaceGeometry.h"
#include "preferences/PreferencesStore.h"
#include "system/LocalCalendar.h"
#include "system/SystemTimeSource.h"
#include "web/WebViewServer.h"

#include <nlohmann/json.hpp>

#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tarnwick;
using json = nlohmann::json;

namespace {

void reply(const json& answer)
{
    std::fputs((answer.dump() + "\n").c_str(), stdout);
    std::fflush(stdout);
}

json points(const FaceHand& hand)
{
    json out = json::array();
    if (hand.polygon)
        for (const FacePoint& p : *hand.polygon)
            out.push_back({p.x, p.y});
    if (hand.line) out = {{hand.line->from.x, hand.line->from.y}, {hand.line->to.x, hand.line->to.y}};
    return out;
}

class Probe {
public:
    explicit Probe(quint16 port) : features_(store_, SystemTimeSource::shared())
    {
        store_.setValue(QStringLiteral("webViewEnabled"), true);
        store_.setValue(QStringLiteral("webViewPort"), qint64(port));
        features_.hub.viewAppeared();
        // Every state the clock takes, from when it took it: a reading asked for an earlier
        // instant is the one the face showed then, not one the present state would give.
        QObject::connect(&features_.hub, &ClockController::changed, [this] {
            if (!history_.empty() && history_.back().clock == features_.hub.clock()) return;
            history_.push_back({SystemTimeSource::shared().now(), features_.hub.clock()});
            if (history_.size() > 4096) history_.erase(history_.begin());
        });
        history_.push_back({SystemTimeSource::shared().now(), features_.hub.clock()});
    }

    ClockFeatures& features() { return features_; }

    void perform(const std::string& line)
    {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "restart") {
            double seconds = 0, speed = 1;
            in >> seconds >> speed;
            features_.hub.restartPlayback(qint64(seconds), speed);
        } else if (command == "pause") {
            features_.hub.togglePlayback(true);
        } else if (command == "stop") {
            qint64 seconds = 0;
            in >> seconds;
            features_.hub.setStopTime(TimeFields::fromSeconds(seconds));
            if (features_.hub.stopEnabled())
                features_.hub.applyStopTime();
            else
                features_.hub.setStopEnabled(true);
        } else if (command == "catchup") {
            double multiplier = 10;
            in >> multiplier;
            features_.hub.transitionMode(true, multiplier);
        } else if (command == "live") {
            features_.hub.setMode(true);
        } else if (command == "pref") {
            std::string key, value;
            in >> key;
            std::getline(in >> std::ws, value);
            store_.setValue(QString::fromStdString(key), QString::fromStdString(value));
            features_.hub.noteChange();
        } else if (command == "web") {
            std::string on;
            in >> on;
            features_.web.setEnabled(on == "on");
        } else if (command == "readings") {
            // Both wall clocks are the machine's; the monotonic instant of each is found from one
            // look at the two clocks together.
            const Instant mono = SystemTimeSource::shared().now();
            const WallDate wall = SystemTimeSource::shared().wallNow();
            json out = json::array();
            double ms = 0;
            while (in >> ms) {
                const auto wallNs = std::int64_t(ms * 1e6);
                const std::int64_t delta = wallNs - wall.time_since_epoch().count();
                const Instant at{mono.nanoseconds + delta};
                const WallDate date{std::chrono::nanoseconds(wallNs)};
                out.push_back(stateAt(at).reading(at, date).seconds);
            }
            reply({{"readings", out}});
            return;
        } else if (command == "hands") {
            double seconds = 0;
            in >> seconds;
            ClockFace face = clockFace(features_.appearance.appearance(), seconds, 1);
            face.showSecondsHand = true;
            const FaceDrawing d = layoutFace(face, 1000, 1000);
            reply({{"hour", points(d.hourHand)},
                   {"minute", points(d.minuteHand)},
                   {"seconds", points(FaceHand{{}, *d.secondsHand, {}})}});
            return;
        } else if (command == "viewers") {
            const auto* server = features_.web.server();
            reply({{"viewers", server ? server->viewerCount() : 0}});
            return;
        } else if (command == "quit") {
            reply({{"ok", true}});
            QCoreApplication::quit();
            return;
        } else if (!command.empty()) {
            reply({{"error", "unknown command " + command}});
            return;
        }
        reply({{"ok", true}, {"status", features_.web.status().toStdString()}});
    }

private:
    struct State {
        Instant from;
        ClockTime clock;
    };

    const ClockTime& stateAt(Instant at) const
    {
        auto it = std::upper_bound(history_.begin(), history_.end(), at,
                                   [](Instant t, const State& s) { return t < s.from; });
        return it == history_.begin() ? history_.front().clock : std::prev(it)->clock;
    }

    std::vector<State> history_;
    MemoryStore store_;
    ClockFeatures features_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Calendar::use(LocalCalendar::shared()); // as the program reads its wall dates
    const int port = argc > 1 ? std::atoi(argv[1]) : 8080;
    Probe probe{quint16(port)};
    if (!probe.features().web.serving()) {
        reply({{"error", probe.features().web.status().toStdString()}});
        return 1;
    }
    reply({{"ready", true}, {"status", probe.features().web.status().toStdString()}});

    std::string buffer;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // The test went away: so does the probe.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        buffer.append(chunk, std::size_t(n));
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            probe.perform(line);
        }
    });
    return QCoreApplication::exec();
}
