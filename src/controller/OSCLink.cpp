// The OSC link: the listener's life, the dispatch of received commands to the same operations the
// on-screen controls use, and the one send path (generic UDP or QLab over TCP).
#include "controller/OSCLink.h"

#include "clock/TimeSource.h"
#include "controller/Appearance.h"
#include "controller/ClockController.h"
#include "controller/LocalAddresses.h"
#include "controller/TimeFields.h"
#include "osc/OSCCommand.h"
#include "osc/QLabOSCConnection.h"
#include "preferences/DecimalInteger.h"

#include <algorithm>
#include <cerrno>
#include <variant>

namespace tarnwick {
namespace {

constexpr int listenerSettleMs = 100; // lets typing in the port field settle before binding

QString text(OSCMessage::Invalid error)
{
    const auto d = errorDescription(error);
    return QString::fromUtf8(d.data(), qsizetype(d.size()));
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// A port as typed (an optional sign and decimal digits, nothing else), for the transports, which
// refuse one out of range themselves; nothing when it is not a number at all.
std::optional<int> portNumber(const QString& typed)
{
    const auto port = decimalInteger(typed);
    if (!port) return std::nullopt;
    return int(std::clamp<qint64>(*port, -1, portRange.high + 1));
}

// What a listener's failure means to the operator: which port, and what to do about it.
QString listenFailure(const OSCError& error, int port)
{
    if (error.kind() == OSCError::Kind::system) {
        if (error.systemCode() == EADDRINUSE)
            return QStringLiteral("UDP port %1 is in use by another program; choose another port.").arg(port);
        if (error.systemCode() == EACCES)
            return QStringLiteral("UDP port %1 is reserved for the system; choose a port from 1024 up.")
                .arg(port);
        return QStringLiteral("Cannot listen on UDP port %1: %2")
            .arg(port)
            .arg(fromStd(error.errorDescription()));
    }
    return fromStd(error.errorDescription());
}

// "/address arg arg": enough of a received message to tell commands apart while debugging a desk,
// short enough for one status line whatever a sender puts in it.
QString describeReceived(const OSCMessage& message)
{
    constexpr std::size_t maxArguments = 4;
    constexpr qsizetype maxString = 24;
    QString out = fromStd(message.address);
    std::size_t shown = 0;
    for (const OSCMessage::Value& value : message.arguments) {
        if (shown++ == maxArguments) {
            out += QStringLiteral(" …");
            break;
        }
        out += QLatin1Char(' ');
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            out += QString::number(*i);
        } else if (const auto* f = std::get_if<float>(&value)) {
            out += QString::number(double(*f), 'g', 7);
        } else {
            QString text = QString::fromStdString(std::get<std::string>(value));
            for (QChar& c : text)
                if (c.category() == QChar::Other_Control) c = QChar(0xFFFD);
            if (text.size() > maxString) text = text.left(maxString - 1) + QChar(0x2026);
            // Quoted only where a bare word would mislead: empty, or holding spaces.
            const bool quote = text.isEmpty() || text.contains(QLatin1Char(' '));
            out += quote ? QLatin1Char('"') + text + QLatin1Char('"') : text;
        }
    }
    return out;
}

} // namespace

OSCLink::OSCLink(ClockController& hub, Appearance& appearance, PreferencesStore& store, QObject* parent)
    : QObject(parent), hub_(hub), appearance_(appearance), prefs_(store)
{
    listenerSettle_.setSingleShot(true);
    connect(&listenerSettle_, &QTimer::timeout, this, &OSCLink::listenerSettled);
    connect(&hub_, &ClockController::eventReported, this, &OSCLink::reportEvent);
    connect(&hub_, &ClockController::viewStarted, this, &OSCLink::restartListener);
    connect(&hub_, &ClockController::viewStopped, this, [this] {
        stopListener();
        closeQLabConnection();
        sendStatus_.reset();
    });
}

OSCLink::~OSCLink()
{
    stopListener();
    closeQLabConnection();
}

bool OSCLink::receiveEnabled() const
{
    return prefs_.get(prefs::oscReceiveEnabled);
}
QString OSCLink::listenPort() const
{
    return prefs_.get(prefs::oscListenPort);
}
bool OSCLink::sendEnabled() const
{
    return destination().enabled;
}
QString OSCLink::destinationHost() const
{
    return prefs_.get(prefs::oscDestinationHost);
}
QString OSCLink::destinationPort() const
{
    return prefs_.get(prefs::oscDestinationPort);
}
QString OSCLink::qlabWorkspace() const
{
    return prefs_.get(prefs::qlabOSCWorkspace);
}

OSCDestinationType OSCLink::destinationType() const
{
    const QByteArray stored = prefs_.get(prefs::oscDestinationType).toUtf8();
    if (const auto chosen =
            fromRawText<OSCDestinationType>(std::string_view(stored.constData(), std::size_t(stored.size()))))
        return *chosen;
    return qlabWorkspace().trimmed().isEmpty() ? OSCDestinationType::generic : OSCDestinationType::qlab;
}

const OSCLink::Destination& OSCLink::destination() const
{
    if (!destination_)
        destination_ = Destination{prefs_.get(prefs::oscSendEnabled), destinationHost().toStdString(),
                                   portNumber(destinationPort()), destinationType()};
    return *destination_;
}

// --- The listener --------------------------------------------------------------------------------
// Its identity is the port text while receiving is on: whenever that changes, the running
// listener is cancelled and a new one started after a short settle.

void OSCLink::setReceiveEnabled(bool on)
{
    if (!prefs_.change(prefs::oscReceiveEnabled, on)) return;
    restartListener();
    hub_.noteChange();
}

void OSCLink::setListenPort(const QString& port)
{
    if (!prefs_.change(prefs::oscListenPort, port)) return;
    if (receiveEnabled()) restartListener();
    hub_.noteChange();
}

void OSCLink::stopListener()
{
    // Stopping the settle timer cancels a start still waiting: a stopped QTimer never fires, so
    // a keystroke's restart leaves only the last port to bind
    // (Listener.StartsAfterTheTypingSettlesAndStopsWhenSwitchedOff).
    listenerSettle_.stop();
    listener_.reset(); // closes the socket
}

void OSCLink::restartListener()
{
    stopListener();
    listenAddresses_.clear();
    if (!hub_.isViewActive()) return;
    if (!receiveEnabled()) {
        listenStatus_ = QStringLiteral("Receiving off");
        listenFailed_ = false;
        return;
    }
    listenerPortText_ = listenPort();
    listenStatus_ = QStringLiteral("Starting receiver…");
    listenFailed_ = false;
    listenerSettle_.start(listenerSettleMs);
}

void OSCLink::listenerSettled()
{
    if (!hub_.isViewActive()) return;
    const auto port = portNumber(listenerPortText_);
    if (!port) {
        listenStatus_ = text(OSCMessage::Invalid::port);
        listenFailed_ = true;
        hub_.noteChange();
        return;
    }
    const QString remembered = listenerPortText_;
    QPointer<OSCLink> self(this);
    auto result = OSCUDP::listen(*port, [self, remembered](std::span<const std::uint8_t> datagram) {
        // Datagrams still queued for an old socket are dropped here.
        if (!self || !self->receiveEnabled() || self->listenPort() != remembered) return;
        self->receive(datagram);
    });
    if (auto* error = std::get_if<OSCError>(&result)) {
        listenStatus_ = listenFailure(*error, *port);
        listenFailed_ = true;
        hub_.noteChange();
        return;
    }
    listener_ = std::make_unique<OSCUDP::Listener>(std::get<OSCUDP::Listener>(std::move(result)));
    listenStatus_ = QStringLiteral("Listening on UDP port ") + QString::number(*port);
    // Looked up once per listener: the interfaces are asked only when the port changes.
    const QStringList addresses = localAddresses();
    listenAddresses_ =
        addresses.isEmpty()
            ? QStringLiteral("Only programs on this computer can reach it (no network).")
            : QStringLiteral("Send to %1, port %2.").arg(addresses.join(QStringLiteral(" or "))).arg(*port);
    hub_.noteChange();
}

// --- Receiving -----------------------------------------------------------------------------------

void OSCLink::receive(std::span<const std::uint8_t> datagram)
{
    const auto message = OSCMessage::fromPacket(datagram);
    if (!message) {
        lastReceived_ = text(OSCMessage::Invalid::message);
        hub_.noteChange();
        return;
    }
    const auto command = OSCCommand::parse(*message);
    if (!command) {
        // The unknown address is named, so a desk's typo can be found from here.
        lastReceived_ =
            text(OSCMessage::Invalid::command) + QStringLiteral(" Received ") + describeReceived(*message);
        hub_.noteChange();
        return;
    }
    hub_.advancePlayback(hub_.timeSource().now()); // the clock is current before the command changes it
    perform(*command);
    ++commandsPerformed_;
    lastReceived_ = QStringLiteral("Received ") + describeReceived(*message);
    hub_.noteChange();
}

void OSCLink::perform(const OSCCommand& command)
{
    struct Perform {
        ClockController& hub;
        Appearance& appearance;
        void operator()(const OSCCommand::Start&)
        {
            hub.restartPlayback(hub.configuredStart(), hub.configuredSpeed());
        }
        void operator()(const OSCCommand::Stop&) { hub.togglePlayback(false); }
        void operator()(const OSCCommand::ToggleMode&) { hub.setMode(!hub.clock().isLive()); }
        void operator()(const OSCCommand::Mode& m)
        {
            if (m.multiplier)
                hub.transitionMode(m.live, m.multiplier);
            else
                hub.setMode(m.live);
        }
        void operator()(const OSCCommand::Speed& s) { hub.applySpeed(s.multiplier); }
        void operator()(const OSCCommand::FaceColour& f) { appearance.setFaceColor(f.text); }
        void operator()(const OSCCommand::SetDirection& d) { hub.setDirection(d.direction); }
        void operator()(const OSCCommand::StartTime& s) { hub.setConfiguredStart(s.seconds); }
        void operator()(const OSCCommand::StopTime& s)
        {
            hub.setStopTime(TimeFields::fromSeconds(s.seconds));
            hub.setStopEnabled(true);
        }
        void operator()(const OSCCommand::Catchup& k) { hub.catchUp(k.multiplier, k.time); }
        void operator()(const OSCCommand::Chase& c) { emit link.chaseRequested(c.on); }
        OSCLink& link;
    };
    std::visit(Perform{hub_, appearance_, *this}, command.value);
}

// --- Sending -------------------------------------------------------------------------------------

void OSCLink::reportEvent(ClockTime::Event event, double seconds)
{
    const auto name = rawText(event);
    send(OSCMessage{"/clock/event", {std::string(name), TimeFields::timeText(seconds).toStdString()}}, false);
}

void OSCLink::setSendStatus(const std::optional<QString>& status)
{
    sendStatus_ = status;
    hub_.noteChange();
}

void OSCLink::send(const OSCMessage& message, bool showSuccess)
{
    // A copy: a view told of the send below may change the destination.
    const Destination to = destination();
    if (!to.enabled) return;
    const auto port = to.port;
    if (!port) return setSendStatus(text(OSCMessage::Invalid::port));
    emit messageSent(message, showSuccess);
    if (to.type == OSCDestinationType::qlab) {
        const bool reusable =
            qlabConnection_ && (!qlabConnection_->isClosed() || qlabConnection_->authenticationRejected());
        if (!reusable) {
            QPointer<OSCLink> self(this);
            closeQLabConnection();
            auto created =
                QLabOSCConnection::open(to.host, *port, qlabWorkspace().toStdString(),
                                        qlabPasscode_.toStdString(), [self](const std::string& status) {
                                            if (self) self->setSendStatus(fromStd(status));
                                        });
            if (auto* error = std::get_if<OSCError>(&created))
                return setSendStatus(fromStd(error->errorDescription()));
            qlabConnection_ = std::get<std::unique_ptr<QLabOSCConnection>>(std::move(created));
        }
        qlabConnection_->send(message, showSuccess);
        return;
    }
    QPointer<OSCLink> self(this);
    const QString address = fromStd(message.address);
    const auto failure =
        udpSender_.send(message, to.host, *port, [self, showSuccess, address](std::optional<OSCError> error) {
            if (!self) return;
            if (error)
                self->setSendStatus(fromStd(error->errorDescription()));
            else if (showSuccess)
                self->setSendStatus(QStringLiteral("Sent ") + address);
        });
    if (failure) setSendStatus(fromStd(failure->errorDescription()));
}

void OSCLink::sendCustomMessage()
{
    if (!sendEnabled()) return;
    const auto message = OSCMessage::fromText(messageText_.toStdString());
    if (!message) return setSendStatus(text(OSCMessage::Invalid::message));
    send(*message, true);
}

void OSCLink::setMessageText(const QString& text)
{
    messageText_ = text;
    hub_.noteChange();
}

void OSCLink::setSection(Section section)
{
    section_ = section;
    hub_.noteChange();
}

// --- Destination changes ---------------------------------------------------------------------------
// Any change of where messages go discards the QLab connection and clears the status; the next
// send opens a fresh one with the new settings.

void OSCLink::closeQLabConnection()
{
    if (qlabConnection_) qlabConnection_->close();
    qlabConnection_.reset();
}

void OSCLink::destinationChanged()
{
    destination_.reset();
    closeQLabConnection();
    udpSender_.reset();
    setSendStatus(std::nullopt);
}

void OSCLink::setSendEnabled(bool on)
{
    if (!prefs_.change(prefs::oscSendEnabled, on)) return;
    destination_.reset(); // before anyone told of the change asks
    emit sendEnabledChanged(on);
    destinationChanged();
}

void OSCLink::setDestinationHost(const QString& host)
{
    if (prefs_.change(prefs::oscDestinationHost, host)) destinationChanged();
}

void OSCLink::setDestinationPort(const QString& port)
{
    if (prefs_.change(prefs::oscDestinationPort, port)) destinationChanged();
}

void OSCLink::setDestinationType(OSCDestinationType type)
{
    const auto raw = rawText(type);
    if (prefs_.change(prefs::oscDestinationType, QString::fromUtf8(raw.data(), qsizetype(raw.size()))))
        destinationChanged();
}

void OSCLink::setQlabWorkspace(const QString& workspace)
{
    if (prefs_.change(prefs::qlabOSCWorkspace, workspace)) destinationChanged();
}

void OSCLink::setQlabPasscode(const QString& passcode)
{
    if (passcode == qlabPasscode_) return;
    qlabPasscode_ = passcode;
    destinationChanged();
}

} // namespace tarnwick
