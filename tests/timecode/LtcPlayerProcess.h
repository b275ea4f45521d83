/*
 * Runs the player as a child process and turns the anchor lines it prints into a mapping from
 * instants to face times. Starting it works out the face time of the start label, which is the
 * code's sample 0, and launches the program with matching arguments. Nothing listens in the
 * background: each query first drains the child's standard output, then answers from the anchors
 * gathered so far, so a caller waiting for an anchor has to ask again.
 */
#pragma once
// tarnwick-ltc-player (LtcPlayer.cpp) run as its own process, and the code's time at any instant
// from the anchors it reports.
#include "clock/Instant.h"
#include "timecode/FrameRate.h"
#include "timecode/Timecode.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::test {

class LtcPlayerProcess {
public:
    // The node it makes.
    static constexpr const char* nodeName = "Test LTC";

    explicit LtcPlayerProcess(QString program) : program_(std::move(program)) {}

    struct Setup {
        const char* rate = "25";
        double speed = 1;
        bool reverse = false;
        const char* start = "10:00:00:00";
    };

    ~LtcPlayerProcess() { stop(); }

    bool start(const Setup& s)
    {
        setup_ = s;
        const TimecodeRate rate = rateOf(s.rate);
        Timecode label;
        std::sscanf(s.start, "%d:%d:%d%*[:;]%d", &label.hours, &label.minutes, &label.seconds, &label.frames);
        const auto frame = frameOfTimecode(label, rate);
        // A label that does not exist at this rate fails here, before any process is launched.
        if (!frame) return false;
        startSeconds_ = secondsOfFrame(*frame, rate);
        QStringList args{QStringLiteral("--name"),    QString::fromLatin1(nodeName), QStringLiteral("--rate"),
                         QString::fromLatin1(s.rate), QStringLiteral("--speed"),     QString::number(s.speed),
                         QStringLiteral("--start"),   QString::fromLatin1(s.start)};
        if (s.reverse) args << QStringLiteral("--reverse");
        // Only standard error is passed through; standard output stays captured, since the anchors
        // are read from it.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program_, args);
        return process_.waitForStarted(10'000);
    }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        // The second wait collects a killed child; after a normal exit it returns at once.
        if (!process_.waitForFinished(5'000)) process_.kill();
        process_.waitForFinished(5'000);
    }
    void tell(const char* command)
    {
        process_.write(command);
        process_.write("\n");
        process_.waitForBytesWritten(1'000);
    }

    // The face time the code names at `at`, once the player has played.
    std::optional<double> codeAt(Instant at)
    {
        read();
        if (anchors_.empty()) return std::nullopt;
        // The last anchor at or before `at` counts; an instant before them all is reckoned
        // backwards from the first. With anchors (0, 1 s) and (48,000, 5 s), 5.5 s gives sample
        // 72,000, which at 1x is 1.5 s past the start label.
        auto it = anchors_.begin();
        for (auto a = anchors_.begin(); a != anchors_.end(); ++a)
            if (a->second <= at.nanoseconds) it = a;
        const double sample = double(it->first) + double(at.nanoseconds - it->second) * sampleRate / 1e9;
        const double sign = setup_.reverse ? -1 : 1;
        // The added day keeps reverse play from going negative: 15 s back from 00:00:10 gives
        // 86,395, not -5.
        return std::fmod(startSeconds_ + sign * setup_.speed * sample / sampleRate + 86'400.0, 86'400.0);
    }
    // When the first sample of code after `from` was heard (after a "go", say), once the player
    // said so.
    std::optional<Instant> firstHeardAfter(Instant from)
    {
        read();
        for (const auto& [sample, ns] : anchors_)
            if (ns > from.nanoseconds) return Instant{ns};
        return std::nullopt;
    }
    double framesPerSecond() const { return tarnwick::framesPerSecond(rateOf(setup_.rate)); }

    static TimecodeRate rateOf(std::string_view text)
    {
        if (text == "24") return TimecodeRate::fps24;
        if (text == "29.97") return TimecodeRate::fps2997drop;
        if (text == "30") return TimecodeRate::fps30;
        return TimecodeRate::fps25;
    }

private:
    void read()
    {
        pending_ += process_.readAllStandardOutput();
        // An unfinished last line stays in `pending_` until a later read brings the rest.
        for (int nl; (nl = int(pending_.indexOf('\n'))) >= 0; pending_.remove(0, nl + 1)) {
            long long sample = 0, ns = 0;
            if (std::sscanf(pending_.left(nl).constData(), "anchor %lld %lld", &sample, &ns) == 2)
                anchors_.emplace_back(sample, ns);
        }
    }

    // Has to equal the player's default rate, as `start` passes no --sample-rate.
    static constexpr double sampleRate = 48'000;
    QString program_;
    Setup setup_;
    double startSeconds_ = 0;
    QProcess process_;
    QByteArray pending_;
    std::vector<std::pair<std::int64_t, std::int64_t>> anchors_;
};

} // namespace tarnwick::test
