// The controller's side of OSC: the listener's lifecycle, the dispatch of received commands to
// the same operations the on-screen controls use, the one send path (generic UDP or QLab over
// TCP), the event messages and the custom message.
#include "controller/ClockController.h"

#include "clock/TimeSource.h"
#include "face/ColorText.h"
#include "face/DecimalText.h"
#include "osc/OSCCommand.h"
#include "osc/OSCUDP.h"
#include "osc/QLabOSCConnection.h"
#include "preferences/PreferencesStore.h"

#include <algorithm>
#include <cstdlib>
#include <variant>

namespace tarnwick {
namespace {

constexpr int listenerSettleMs = 100; // lets typing in the port field settle before binding

// The view's own size is passed along, so the conversion does not depend on a terminating null.
QString text(OSCMessage::Invalid error)
{
    const auto d = errorDescription(error);
    return QString::fromUtf8(d.data(), qsizetype(d.size()));
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// A port as typed: optional sign, decimal digits, nothing else (no trimming).
std::optional<qint64> parsePortText(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    // Catches both empty text and a lone sign: "+" leaves i at 1, which is the size.
    if (i == text.size()) return std::nullopt;
    // toLongLong by itself would skip surrounding white space, so " 8000" has to be refused here.
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < u'0' || text[j] > u'9') return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Only digits are left by now, so ok is false just for numbers beyond 64 bits. "-5" and
    // "70001" come back as values; the callers clamp them.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

void ClockController::initOSC()
{
    // listenerSettled does not stop the timer, so a repeating one would bind the port again every
    // 100 ms.
    listenerSettle_.setSingleShot(true);
    connect(&listenerSettle_, &QTimer::timeout, this, &ClockController::listenerSettled);
}

bool ClockController::oscReceiveEnabled() const
{
    return prefs_.boolean(Pref::oscReceiveEnabled);
}
QString ClockController::oscListenPort() const
{
    return prefs_.text(Pref::oscListenPort);
}
bool ClockController::oscSendEnabled() const
{
    // Read afresh on every engine tick while there are timed messages. The same strict read as
    // Preferences::boolean, with the key made once: building it anew would make each quiet tick
    // allocate.
    static const QString key = Preferences::key(Pref::oscSendEnabled);
    // The preference's declared fallback stands in when the store yields no boolean. std::get
    // throws if that fallback is ever declared with another type.
    return store_.readBool(key).value_or(std::get<bool>(prefSpec(Pref::oscSendEnabled).fallback));
}
QString ClockController::oscDestinationHost() const
{
    return prefs_.text(Pref::oscDestinationHost);
}
QString ClockController::oscDestinationPort() const
{
    return prefs_.text(Pref::oscDestinationPort);
}
QString ClockController::qlabWorkspace() const
{
    return prefs_.text(Pref::qlabOSCWorkspace);
}

// --- The listener --------------------------------------------------------------------------------
// Its identity is the port text while receiving is on: whenever that changes, the running
// listener is cancelled and a new one started after a short settle.

void ClockController::setOscReceiveEnabled(bool on)
{
    if (on == oscReceiveEnabled()) return;
    // Stored before the restart, because restartListener reads the preference back to decide
    // whether to listen.
    prefs_.setBoolean(Pref::oscReceiveEnabled, on);
    restartListener();
    notify();
}

void ClockController::setOscListenPort(const QString& port)
{
    if (port == oscListenPort()) return;
    prefs_.setText(Pref::oscListenPort, port);
    // With receiving off there is no listener to move; the stored port is picked up when receiving
    // is switched on. The text is stored unchecked, and listenerSettled reports a bad one.
    if (oscReceiveEnabled()) restartListener();
    notify();
}

void ClockController::stopListener()
{
    // Stopping the settle timer cancels a start still waiting: a stopped QTimer never fires, so
    // a keystroke's restart leaves only the last port to bind
    // (Listener.StartsAfterTheTypingSettlesAndStopsWhenSwitchedOff).
    listenerSettle_.stop();
    listener_.reset(); // closes the socket
}

// Leaves the listener stopped while the view is inactive or receiving is off, and otherwise
// schedules listenerSettled. It does not notify, so the setters above do that after calling it.
void ClockController::restartListener()
{
    stopListener();
    if (!viewActive_) return;
    if (!oscReceiveEnabled()) {
        oscListenStatus_ = QStringLiteral("Receiving off");
        return;
    }
    listenerPortText_ = oscListenPort();
    oscListenStatus_ = QStringLiteral("Starting receiver…");
    listenerSettle_.start(listenerSettleMs);
}

void ClockController::listenerSettled()
{
    // Asked again because the view may have become inactive since restartListener started the
    // timer.
    if (!viewActive_) return;
    const auto port = parsePortText(listenerPortText_);
    if (!port) {
        oscListenStatus_ = text(OSCMessage::Invalid::port);
        notify();
        return;
    }
    // The callback needs its own copy: listenerPortText_ is overwritten by the next restart, and
    // the comparison must be with the port this socket was opened for.
    const QString remembered = listenerPortText_;
    QPointer<ClockController> self(this);
    // Clamping comes before the narrowing to int, which could otherwise turn 4294975296 into 8000.
    // Anything too large becomes 70000 and anything negative becomes -1, neither of which is a UDP
    // port, so a wrong number cannot pass as a valid one.
    auto result =
        OSCUDP::listen(int(std::clamp<qint64>(*port, -1, 70'000)),
                       [self, remembered](std::span<const std::uint8_t> datagram) {
                           // Datagrams still queued for an old socket are dropped here.
                           if (!self || !self->oscReceiveEnabled() || self->oscListenPort() != remembered)
                               return;
                           self->receiveOSC(datagram);
                       });
    if (auto* error = std::get_if<OSCError>(&result)) {
        oscListenStatus_ = fromStd(error->errorDescription());
        notify();
        return;
    }
    listener_ = std::make_unique<OSCUDP::Listener>(std::get<OSCUDP::Listener>(std::move(result)));
    // Shows the parsed number, so "+8000" is reported as 8000.
    oscListenStatus_ = QStringLiteral("Listening on UDP port ") + QString::number(*port);
    notify();
}

// --- Receiving -----------------------------------------------------------------------------------

void ClockController::receiveOSC(std::span<const std::uint8_t> datagram)
{
    // Bytes become a message, then the message becomes a command. A failure at either stage
    // changes only the last-received text; the clock and the count of performed commands stay as
    // they were.
    const auto message = OSCMessage::fromPacket(datagram);
    if (!message) {
        oscLastReceived_ = text(OSCMessage::Invalid::message);
        notify();
        return;
    }
    const auto command = OSCCommand::parse(*message);
    if (!command) {
        oscLastReceived_ = text(OSCMessage::Invalid::command);
        notify();
        return;
    }
    // One instant serves both the advance and the command, so a catch-up starts from exactly the
    // moment the clock was brought up to.
    const Instant now = time_.now();
    advancePlayback(now); // the clock is current before the command changes it
    performCommand(*command, now);
    ++oscCommandsPerformed_;
    oscLastReceived_ = QStringLiteral("Received ") + fromStd(message->address);
    notify();
}

// The visitor has one overload for each kind of command, so a new kind without a matching overload
// fails to compile. Notifying is left to receiveOSC, which does it once the command is done.
void ClockController::performCommand(const OSCCommand& command, Instant now)
{
    struct Perform {
        ClockController& c;
        Instant now;
        void operator()(const OSCCommand::Start&)
        {
            // Uses the configured values, so a StartTime command received earlier takes effect
            // here.
            c.restartPlayback(c.configuredStart_, c.configuredSpeed_);
        }
        void operator()(const OSCCommand::Stop&) { c.togglePlayback(false); }
        void operator()(const OSCCommand::ToggleMode&) { c.setMode(!c.clock_.isLive()); }
        void operator()(const OSCCommand::Mode& m)
        {
            if (m.multiplier)
                c.transitionMode(m.live, m.multiplier);
            else
                c.setMode(m.live);
        }
        void operator()(const OSCCommand::Speed& s)
        {
            // The text field is updated as well because save() takes the speed from speedText_.
            c.speedText_ = QString::fromStdString(shortestDecimal(s.multiplier));
            c.applySpeed();
        }
        void operator()(const OSCCommand::FaceColour& f) { c.storeHexFaceColour(f.text); }
        void operator()(const OSCCommand::SetDirection& d) { c.setDirection(d.direction); }
        void operator()(const OSCCommand::StartTime& s)
        {
            // Sets the value and the fields together and clears the error mark. The running clock
            // is not touched; the new time counts from the next start.
            c.configuredStart_ = s.seconds;
            c.startTime_ = TimeFields::fromSeconds(s.seconds);
            c.timeError_ = false;
        }
        void operator()(const OSCCommand::StopTime& s)
        {
            // The fields are filled first, so that the new time is in place when the stop is
            // switched on. A received stop time therefore also enables stopping.
            c.stopTime_ = TimeFields::fromSeconds(s.seconds);
            c.setStopEnabled(true);
        }
        void operator()(const OSCCommand::Catchup& k) { c.catchUp(k.multiplier, k.time, now); }
    };
    std::visit(Perform{*this, now}, command.value);
}

// Sends the clock towards the target time at the given multiplier. The event is chosen from the
// state before the change: a live clock reports started, a stopped or paused one resumed, and one
// already running reports nothing. One date is used throughout, so the readings and the final
// advance cannot straddle midnight differently.
void ClockController::catchUp(double multiplier, int target, Instant now)
{
    const WallDate date = time_.wallNow();
    const auto r0 = clock_.reading(now, date);
    std::optional<ClockTime::Event> event;
    if (clock_.isLive()) {
        // Leaving live mode makes the current face time the configured start, in whole seconds:
        // 3725.9 becomes 3725.
        configuredStart_ = static_cast<qint64>(r0.seconds);
        startTime_ = TimeFields::fromSeconds(configuredStart_);
        event = ClockTime::Event::started;
    } else if (r0.isStopped || r0.isPaused) {
        event = ClockTime::Event::resumed;
    }
    const auto r1 = clock_.reading(now, date);
    clock_.catchUpToTarget(multiplier, r1, now, static_cast<double>(target));
    // Sent after the clock has changed, but with the time read before it, the moment at which the
    // movement began.
    if (event) sendEvent(*event, r0.seconds);
    advancePlayback(now, date);
}

// Stores the colour in colorText's form rather than as received; text that yields no components
// leaves the face colour alone.
void ClockController::storeHexFaceColour(const std::string& hex)
{
    // "#RRGGBB", already checked by the command grammar.
    if (const auto components = hexComponents(hex))
        prefs_.setText(Pref::faceColor, QString::fromStdString(colorText(*components)));
}

// --- Sending -------------------------------------------------------------------------------------

void ClockController::sendEvent(ClockTime::Event event, double seconds)
{
    // Comes before sendOSC and its checks, so the signal goes out even when OSC sending is off.
    emit eventReported(event, seconds);
    const auto name = rawText(event);
    OSCMessage message{"/clock/event", {std::string(name), TimeFields::timeText(seconds).toStdString()}};
    // Success stays quiet for these automatic messages; failures still reach the status.
    sendOSC(message, false);
}

void ClockController::sendOSC(const OSCMessage& message, bool showSuccess)
{
    if (!oscSendEnabled()) return;
    const auto port = parsePortText(oscDestinationPort());
    if (!port) {
        oscSendStatus_ = text(OSCMessage::Invalid::port);
        notify();
        return;
    }
    // Reports an attempt, not a delivery: the port has parsed, but nothing has been opened or sent
    // yet.
    emit oscMessageSent(message, showSuccess);
    if (oscDestinationType() == OSCDestinationType::qlab) {
        // A connection whose passcode was rejected is kept even when closed, so that each further
        // message does not open another one with the same passcode. Changing the passcode discards
        // it through destinationChanged.
        const bool reusable =
            qlabConnection_ && (!qlabConnection_->isClosed() || qlabConnection_->authenticationRejected());
        if (!reusable) {
            QPointer<ClockController> self(this);
            closeQLabConnection();
            auto created = QLabOSCConnection::open(oscDestinationHost().toStdString(),
                                                   int(std::clamp<qint64>(*port, -1, 70'000)),
                                                   qlabWorkspace().toStdString(), qlabPasscode_.toStdString(),
                                                   [self](const std::string& status) {
                                                       // The connection may report after the controller is
                                                       // gone; the QPointer is null by then.
                                                       if (!self) return;
                                                       self->oscSendStatus_ = fromStd(status);
                                                       self->notify();
                                                   });
            if (auto* error = std::get_if<OSCError>(&created)) {
                oscSendStatus_ = fromStd(error->errorDescription());
                notify();
                return;
            }
            // Kept for later messages; the current one goes out through it just below.
            qlabConnection_ = std::get<std::unique_ptr<QLabOSCConnection>>(std::move(created));
        }
        qlabConnection_->send(message, showSuccess);
        return;
    }
    QPointer<ClockController> self(this);
    // Copied because the callback may run after the caller's message has ceased to exist.
    const QString address = fromStd(message.address);
    const auto failure = udpSender_.send(message, oscDestinationHost().toStdString(),
                                         int(std::clamp<qint64>(*port, -1, 70'000)),
                                         [self, showSuccess, address](std::optional<OSCError> error) {
                                             if (!self) return;
                                             // An error always replaces the status, a success only
                                             // when asked for. A quiet success returns before
                                             // notify, as nothing on display has changed.
                                             if (error)
                                                 self->oscSendStatus_ = fromStd(error->errorDescription());
                                             else if (showSuccess)
                                                 self->oscSendStatus_ = QStringLiteral("Sent ") + address;
                                             else
                                                 return;
                                             self->notify();
                                         });
    // A failure known at once arrives as the return value instead of through the callback.
    if (failure) {
        oscSendStatus_ = fromStd(failure->errorDescription());
        notify();
    }
}

void ClockController::sendCustomMessage()
{
    // sendOSC checks this too, but without the early return a malformed text would set an error
    // status while sending is off.
    if (!oscSendEnabled()) return;
    const auto message = OSCMessage::fromText(oscMessageText_.toStdString());
    if (!message) {
        oscSendStatus_ = text(OSCMessage::Invalid::message);
        notify();
        return;
    }
    sendOSC(*message, true);
}

void ClockController::setOscMessageText(const QString& text)
{
    // Kept as typed; it is parsed only when sent.
    oscMessageText_ = text;
    notify();
}

void ClockController::setOscSection(OSCSection section)
{
    oscSection_ = section;
    notify();
}

// --- Destination changes ---------------------------------------------------------------------------
// Any change of where messages go discards the QLab connection and clears the status; the next
// send opens a fresh one with the new settings.

void ClockController::closeQLabConnection()
{
    if (qlabConnection_) qlabConnection_->close();
    qlabConnection_.reset();
}

// The setters store the new value before calling this, so whatever notify sets off already reads
// the new destination.
void ClockController::destinationChanged()
{
    closeQLabConnection();
    udpSender_.reset();
    oscSendStatus_.reset();
    notify();
}

void ClockController::setOscSendEnabled(bool on)
{
    if (on == oscSendEnabled()) return;
    prefs_.setBoolean(Pref::oscSendEnabled, on);
    // Forgets the last schedule sample, as load() does, so that sampling starts anew instead of
    // from a reading taken before the switch.
    scheduleSample_.previous.reset();
    destinationChanged();
}

void ClockController::setOscDestinationHost(const QString& host)
{
    // Without this return, setting the same host again would drop a working QLab connection and
    // clear the status.
    if (host == oscDestinationHost()) return;
    prefs_.setText(Pref::oscDestinationHost, host);
    destinationChanged();
}

void ClockController::setOscDestinationPort(const QString& port)
{
    if (port == oscDestinationPort()) return;
    prefs_.setText(Pref::oscDestinationPort, port);
    destinationChanged();
}

void ClockController::setOscDestinationType(OSCDestinationType type)
{
    const auto raw = rawText(type);
    const QString rawQ = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    // Compares the stored text itself, so anything other than the type's exact name is rewritten,
    // whatever type it would be read as.
    if (prefs_.text(Pref::oscDestinationType) == rawQ) return;
    prefs_.setEnumeration(Pref::oscDestinationType, type);
    destinationChanged();
}

void ClockController::setQlabWorkspace(const QString& workspace)
{
    if (workspace == qlabWorkspace()) return;
    prefs_.setText(Pref::qlabOSCWorkspace, workspace);
    destinationChanged();
}

void ClockController::setQlabPasscode(const QString& passcode)
{
    if (passcode == qlabPasscode_) return;
    // Held only in the member here, while the workspace goes to the preferences.
    qlabPasscode_ = passcode;
    destinationChanged();
}

} // namespace tarnwick
