#include "timecode/TimecodeOutput.h"

namespace tarnwick {

TimecodeOutput::TimecodeOutput(const TimeSource& time, Factory factory)
    : factory_(std::move(factory)), retry_(time)
{
    if (!factory_)
        factory_ = [&time](const LtcSource::Settings& settings, LtcSource::Failure* failure) {
            return LtcSource::create(settings, time, failure);
        };
}

TimecodeOutput::~TimecodeOutput()
{
    stop();
}

void TimecodeOutput::start(const Request& request, int preferredSampleRate)
{
    LtcSource::Failure failure = LtcSource::Failure::refused;
    source_ = factory_({request.rate, request.level, preferredSampleRate}, &failure);
    if (source_) {
        // Not waited for: a try after a loss keeps saying so until the new node is ready.
        if (problem_ != Problem::daemonGone) problem_.reset();
    } else {
        problem_ = failure == LtcSource::Failure::noDaemon ? Problem::noDaemon : Problem::refused;
    }
}

void TimecodeOutput::pass(const std::optional<Request>& request, const ClockCourse& course)
{
    const std::optional<TimecodeRate> wanted = request ? std::optional(request->rate) : std::nullopt;
    const bool changed = wanted != requestedRate_;
    requestedRate_ = wanted;

    if (!request) {
        stop();
        requestedRate_.reset();
        problem_.reset();
        return;
    }
    if (source_ && source_->failedToStart()) {
        // The daemon refused the node or never made it ready. A try after a loss keeps trying; a
        // first one waits for the output to be switched off and on or changed.
        source_->stop();
        source_.reset();
        if (problem_ == Problem::daemonGone) {
            retry_.noteLost();
        } else {
            problem_ = Problem::refused;
        }
    } else if (source_ && source_->isBroken()) {
        // It can never send again: shown as stopped, and a fresh one tried now and then.
        source_->stop();
        source_.reset();
        problem_ = Problem::daemonGone;
        retry_.noteLost();
    }
    if (source_ && source_->isReady()) problem_.reset();
    if (!source_ && (changed || !problem_)) {
        start(*request, LtcGenerator::preferredSampleRate);
    } else if (!source_ && problem_ == Problem::daemonGone && retry_.takeTry()) {
        start(*request, LtcGenerator::preferredSampleRate);
        if (!source_) problem_ = Problem::daemonGone; // still gone: the status stays, the next try waits
    }
    if (!source_) return;

    // A graph that runs at the other rate we know gets it first hand rather than resampled (a
    // resampled square wave rings).
    const int graph = source_->graphRate();
    if ((graph == LtcGenerator::preferredSampleRate || graph == LtcGenerator::otherSampleRate) &&
        source_->sampleRate() != 0 && source_->sampleRate() != graph &&
        source_->preferredSampleRate() != graph) {
        source_->stop();
        source_.reset();
        start(*request, graph);
        if (!source_) return;
    }
    source_->publish(course, request->rate, request->level);
}

void TimecodeOutput::stop()
{
    if (source_) source_->stop();
    source_.reset();
    // A later pass starts as a fresh output would.
    requestedRate_.reset();
}

std::string TimecodeOutput::status(const std::optional<Request>& request) const
{
    if (!request) return {};
    if (problem_) {
        switch (*problem_) {
        case Problem::noDaemon:
            return "Could not send timecode: no PipeWire daemon is running.";
        case Problem::refused:
            return "Could not send timecode: PipeWire did not accept the \"Tarnwick LTC\" source.";
        case Problem::daemonGone:
            break;
        }
        return "Timecode stopped: the PipeWire daemon went away. Trying again every 2 seconds.";
    }
    if (!source_) return {};
    return "Sending " + std::string(rateLabel(request->rate)) + " LTC";
}

} // namespace tarnwick
