/*
 * Makes the clock follow timecode by polling. Each pass of the timer opens the chosen source or
 * checks that it is still there, sends the decoded frames through the reader and the follower, and
 * turns the follower's steps into calls on the hub. The flag drives_ says whether the clock is
 * under the code's control, and expected_ holds the clock as the chase left it, which is how a
 * change made by hand is told apart. Closing the input resets the reader, the follower and that
 * flag together.
 */
#include "controller/TimecodeChase.h"

#include "clock/TimeSource.h"
#include "controller/ClockController.h"
#include "pipewire/AudioSources.h"
#include "timecode/ChaseFollower.h"
#include "timecode/LtcInput.h"
#include "timecode/Timecode.h"

#include <cmath>

namespace tarnwick {
namespace {

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// The follower is built from freewheel(), which reads prefs_, so prefs_ must stay declared before
// follower_ in the class. The timer is only connected here; schedule() starts it.
TimecodeChase::TimecodeChase(ClockController& hub, PreferencesStore& store, QObject* parent)
    : QObject(parent), hub_(hub), prefs_(store), sources_(std::make_unique<AudioSources>()),
      follower_(std::make_unique<ChaseFollower>(freewheel()))
{
    connect(&timer_, &QTimer::timeout, this, &TimecodeChase::poll);
    connect(&hub_, &ClockController::viewStarted, this, &TimecodeChase::start);
    connect(&hub_, &ClockController::viewStopped, this, &TimecodeChase::stop);
    connect(&hub_, &ClockController::changed, this, &TimecodeChase::clockChanged);
}

TimecodeChase::~TimecodeChase()
{
    stop();
}

bool TimecodeChase::enabled() const
{
    return prefs_.get(prefs::chaseEnabled);
}

QString TimecodeChase::source() const
{
    return prefs_.get(prefs::chaseSource);
}

double TimecodeChase::freewheel() const
{
    const double stored = prefs_.get(prefs::chaseFreewheel);
    // A stored NaN or infinity reads as the fallback of 1 second, not as an end of the range.
    if (!std::isfinite(stored)) return prefs::chaseFreewheel.fallback;
    return chaseFreewheelRange.clamp(stored);
}

void TimecodeChase::setEnabled(bool on)
{
    // Switching on drops the reason the last chase ended, even if the setting is already on; the
    // announcement below then reports the new status.
    if (on) ended_.clear();
    if (!prefs_.change(prefs::chaseEnabled, on)) {
        announce();
        return;
    }
    restart();
}

void TimecodeChase::setSource(const QString& name)
{
    if (prefs_.change(prefs::chaseSource, name)) restart();
}

void TimecodeChase::restart()
{
    // A new request: the input opened afresh, at once.
    close();
    problem_ = Problem::none;
    // A retry time left from a failed attempt would make open() return early for up to two
    // seconds.
    retryAt_.reset();
    // With the chase now off, this pass closes up and stops the timer. With the view hidden
    // nothing is opened, and start() polls once it is shown.
    if (hub_.isViewActive()) poll();
    announce();
    hub_.noteChange();
}

void TimecodeChase::setFreewheel(double seconds)
{
    if (!std::isfinite(seconds)) return;
    const double value = chaseFreewheelRange.clamp(seconds);
    if (!prefs_.change(prefs::chaseFreewheel, value)) return;
    // Takes effect from the next stop of the code.
    const bool wasFollowing = isFollowing();
    // A new follower starts without the old one's state, so it is swapped only when not following.
    // Otherwise the stored value is picked up when close() builds the next follower.
    if (!wasFollowing) follower_ = std::make_unique<ChaseFollower>(value);
    hub_.noteChange();
}

void TimecodeChase::lookForSources()
{
    sources_->refresh();
}

std::vector<TimecodeChase::SourceChoice> TimecodeChase::sources() const
{
    std::vector<SourceChoice> list;
    for (const auto& s : sources_->list()) {
        if (s.ours) continue;
        const QString name = QString::fromStdString(s.name);
        // The choice is stored by name, so a second source of the same name could not be told
        // apart; the first one listed stands for both.
        if (std::any_of(list.begin(), list.end(), [&](const SourceChoice& c) { return c.name == name; }))
            continue;
        list.push_back({name, QString::fromStdString(s.description)});
    }
    return list;
}

bool TimecodeChase::isFollowing() const
{
    return input_ && (follower_->state() == ChaseFollower::State::locked ||
                      follower_->state() == ChaseFollower::State::freewheeling);
}

QString TimecodeChase::describe(const QString& name) const
{
    // A source that is no longer listed has no description, so messages about it fall back to its
    // stored name.
    for (const auto& s : sources_->named(name.toStdString()))
        if (!s.ours) return QString::fromStdString(s.description);
    return name;
}

QString TimecodeChase::status() const
{
    // While the chase is off only the reason it ended can show. When it is on, a recorded problem
    // takes precedence over the follower's state.
    if (!enabled()) return ended_;
    const QString name = describe(source());
    switch (problem_) {
    case Problem::none:
        break;
    case Problem::noSource:
        return source().isEmpty()
                   ? QStringLiteral("Choose a source to chase timecode from.")
                   : QStringLiteral("Could not chase timecode: there is no audio source “%1”.").arg(name);
    case Problem::ownSource:
        return QStringLiteral("Tarnwick cannot chase its own “Tarnwick LTC”: choose the timecode of another "
                              "program or device.");
    case Problem::noDaemon:
        return QStringLiteral("Could not chase timecode: no PipeWire daemon is running.");
    case Problem::refused:
        return QStringLiteral("Could not chase timecode: PipeWire did not open the input from %1.").arg(name);
    case Problem::sourceGone:
        return QStringLiteral("%1 went away; chasing stopped.").arg(name);
    }
    // No problem and no input means the source is still being looked for, so nothing is claimed
    // yet.
    if (!input_ || !hub_.isViewActive()) return {};
    switch (follower_->state()) {
    case ChaseFollower::State::locked: {
        const TimecodeRate rate = follower_->rate().value_or(TimecodeRate::fps25);
        const QString label =
            follower_->lastFrame()
                ? QString::fromStdString(timecodeText(timecodeOfFrame(*follower_->lastFrame(), rate), rate))
                : QString();
        return QStringLiteral("Chasing %1 LTC from %2 — %3").arg(qs(rateLabel(rate)), name, label);
    }
    case ChaseFollower::State::freewheeling:
        return QStringLiteral("Freewheeling");
    case ChaseFollower::State::waiting:
    case ChaseFollower::State::holding:
        break;
    }
    return QStringLiteral("No timecode on %1").arg(name);
}

void TimecodeChase::announce()
{
    // The label changes with every frame; a log hears of a change of sense only.
    QString now = status();
    // "Chasing 25 fps LTC from Desk In 1 — 10:00:01:12" is compared without its label, so the next
    // frame counts as the same status. The last dash is the one to cut at, since the source's
    // description may hold one too.
    const auto dash = now.lastIndexOf(QStringLiteral(" — "));
    const QString sense = now.startsWith(QStringLiteral("Chasing ")) && dash > 0 ? now.left(dash) : now;
    if (sense == announced_) return;
    announced_ = sense;
    emit statusChanged(now);
}

void TimecodeChase::start()
{
    poll();
}

void TimecodeChase::schedule()
{
    // Nothing runs while the chase is off; while no input is open, the next try comes a little later.
    if (!hub_.isViewActive() || !enabled()) {
        timer_.stop();
        return;
    }
    const int interval = input_ ? pollMs : idleMs;
    // This runs after each pass; starting a timer that already has the right interval would only
    // begin its wait again.
    if (!timer_.isActive() || timer_.interval() != interval) timer_.start(interval);
}

// The stored switch is left alone, so a chase that was on resumes when the view is shown again.
void TimecodeChase::stop()
{
    timer_.stop();
    close();
}

void TimecodeChase::close()
{
    // With drives_ cleared, later clock changes are no longer taken as interference. The fresh
    // reader and follower keep the next input from being judged by the old signal.
    if (input_) input_->stop();
    input_.reset();
    linkedSerial_ = 0;
    drives_ = false;
    reader_.reset();
    follower_ = std::make_unique<ChaseFollower>(freewheel());
}

void TimecodeChase::end(const QString& why)
{
    // The order matters: close() clears drives_ first, so a change signalled from here on cannot
    // end the chase a second time. The reason must be set and the switch off before announce(),
    // because status() shows ended_ only while the chase is off.
    close();
    timer_.stop();
    ended_ = why;
    prefs_.change(prefs::chaseEnabled, false);
    problem_ = Problem::none;
    announce();
    hub_.noteChange();
}

void TimecodeChase::open()
{
    const Instant now = hub_.timeSource().now();
    // Only a missing daemon or a refused input sets a retry time, 2000 / 1000.0 = 2 seconds ahead.
    // A missing source is looked for again at each idle pass, every 200 ms.
    if (retryAt_ && now < *retryAt_) return;
    retryAt_.reset();
    sources_->refresh();
    if (!sources_->isConnected()) {
        problem_ = Problem::noDaemon;
        retryAt_ = plusSeconds(now, retryMs / 1000.0);
        return;
    }
    const auto named = sources_->named(source().toStdString());
    if (named.empty() || source().isEmpty()) {
        // Until the daemon has told of every source it has, missing is not known yet.
        if (sources_->isComplete() || source().isEmpty()) problem_ = Problem::noSource;
        return;
    }
    if (named.front().ours) {
        problem_ = Problem::ownSource;
        return;
    }
    LtcInput::Failure failure = LtcInput::Failure::refused;
    // Asked for by serial: another program's source may share its name with one of ours.
    input_ = LtcInput::create(std::to_string(named.front().serial), hub_.timeSource(), &failure);
    if (!input_) {
        problem_ = failure == LtcInput::Failure::noDaemon ? Problem::noDaemon : Problem::refused;
        retryAt_ = plusSeconds(now, retryMs / 1000.0);
        return;
    }
    // Presence is later checked by this serial, so another source that turns up under the same
    // name does not pass for the one that was opened.
    linkedSerial_ = named.front().serial;
    problem_ = Problem::none;
}

void TimecodeChase::poll()
{
    if (!hub_.isViewActive()) return;
    if (!enabled()) {
        close();
        schedule();
        announce();
        return;
    }
    if (input_) {
        // The source withdrawn (or the daemon gone): the chase ends, since the face would otherwise
        // hold a time nobody sends any more without saying so.
        sources_->refresh();
        const auto named = sources_->named(source().toStdString());
        const bool present = std::any_of(named.begin(), named.end(), [&](const AudioSources::Source& s) {
            return s.serial == linkedSerial_;
        });
        if (!present || input_->isBroken()) {
            // Read before close(), which clears the flag.
            const bool wasFollowing = drives_;
            close();
            problem_ = Problem::sourceGone;
            // A chase that had the clock is switched off for good. One that never locked stays on,
            // and open() below looks for the source again in this same pass.
            if (wasFollowing) {
                end(QStringLiteral("%1 went away; chasing stopped.").arg(describe(source())));
                schedule();
                return;
            }
        } else if (input_->failedToStart()) {
            close();
            problem_ = Problem::refused;
            // Keeps open() below from trying again at once, so the refusal stays in the status
            // until the retry.
            retryAt_ = plusSeconds(hub_.timeSource().now(), retryMs / 1000.0);
        }
    }
    if (!input_) open();
    if (input_) {
        takeFrames();
        // Asked after the waiting frames are taken, so the follower judges the time against the
        // newest frame. This also runs when no frame came.
        const auto step = follower_->check(hub_.timeSource().now());
        if (step.kind != ChaseFollower::Step::Kind::none)
            apply(int(step.kind), step.motion.seconds, step.motion.at, step.motion.speed,
                  step.motion.direction);
    }
    schedule();
    announce();
}

void TimecodeChase::takeFrames()
{
    while (const auto f = input_->take()) {
        // Frames per second as measured from the frame's length: 1920 samples at 48000 Hz give 25.
        // A length of zero gives 0 instead of a division by zero.
        const double heard = f->samples > 0 ? double(f->sampleRate) / f->samples : 0;
        const auto frame = reader_.read({f->start, f->label, f->dropFrame, f->reverse, heard});
        if (!frame) continue; // a garbled label, or one this rate never uses
        const auto step = follower_->take(*frame, hub_.timeSource().now());
        if (step.kind != ChaseFollower::Step::Kind::none)
            apply(int(step.kind), step.motion.seconds, step.motion.at, step.motion.speed,
                  step.motion.direction);
    }
}

void TimecodeChase::apply(int kind, double seconds, Instant at, double speed, Direction direction)
{
    using Kind = ChaseFollower::Step::Kind;
    // The hub may signal a change during these calls. The flag makes clockChanged() ignore it, so
    // the chase does not end itself, and input_ stays open for the loop in takeFrames().
    applying_ = true;
    switch (Kind(kind)) {
    case Kind::none:
        break;
    case Kind::lock:
        hub_.followTimecode(seconds, at, speed, direction, ClockController::Follow::lock);
        // Only a lock gives the chase the clock; follow, jump and hold steps do nothing before it.
        // A hold keeps the flag, so setting the clock by hand while holding still ends the chase.
        drives_ = true;
        break;
    case Kind::follow:
        if (drives_) hub_.followTimecode(seconds, at, speed, direction, ClockController::Follow::correct);
        break;
    case Kind::jump:
        if (drives_) hub_.followTimecode(seconds, at, speed, direction, ClockController::Follow::jump);
        break;
    case Kind::hold:
        if (drives_) hub_.togglePlayback(false);
        break;
    }
    // Read back from the hub, so the comparison in clockChanged() uses the clock as the hub really
    // holds it.
    expected_ = hub_.clock();
    applying_ = false;
}

void TimecodeChase::clockChanged()
{
    // Any other mode or transport operation takes the clock back from the code.
    if (applying_ || !drives_ || hub_.clock() == expected_) return;
    end(QStringLiteral("Chasing stopped: the clock was set by hand."));
}

} // namespace tarnwick
