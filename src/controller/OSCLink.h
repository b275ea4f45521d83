#pragma once
// The clock's OSC link: the listener that obeys remote commands with the same operations the
// on-screen controls use, and the one send path for everything that leaves (the clock's events,
// timed messages, the hand-typed message) to a generic receiver over UDP or to a QLab workspace
// over TCP. Its settings are its own preferences; its state lines (what it listens on, what it
// last received, how the last send went) are the OSC tab's.
#include "clock/ClockTime.h"
#include "osc/OSCDestinationType.h"
#include "osc/OSCMessage.h"
#include "osc/OSCUDP.h"
#include "preferences/PrefKey.h"
#include "preferences/Preferences.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tarnwick {

class Appearance;
class ClockController;
class QLabOSCConnection;
struct OSCCommand;

namespace prefs {
inline constexpr PrefKey<bool> oscReceiveEnabled{u"oscReceiveEnabled", false};
inline constexpr PrefKey<bool> oscSendEnabled{u"oscSendEnabled", false};
// Ports are kept as typed: the field shows what was typed, and a bad port is reported when used.
inline constexpr PrefKey<std::string_view> oscListenPort{u"oscListenPort", "9000"};
inline constexpr PrefKey<std::string_view> oscDestinationHost{u"oscDestinationHost", "127.0.0.1"};
inline constexpr PrefKey<std::string_view> oscDestinationPort{u"oscDestinationPort", "53000"};
// A raw text of OSCDestinationType; anything else follows the workspace (see destinationType).
inline constexpr PrefKey<std::string_view> oscDestinationType{u"oscDestinationType", ""};
inline constexpr PrefKey<std::string_view> qlabOSCWorkspace{u"qlabOSCWorkspace", ""};
} // namespace prefs

class OSCLink : public QObject {
    Q_OBJECT

public:
    enum class Section { receive, send, timed };

    // Reports the hub's events and follows the view's life: listening while the view is shown.
    OSCLink(ClockController& hub, Appearance& appearance, PreferencesStore& store, QObject* parent = nullptr);
    ~OSCLink() override;

    // --- Receiving ---------------------------------------------------------------------------
    bool receiveEnabled() const;
    QString listenPort() const;
    void setReceiveEnabled(bool on);
    void setListenPort(const QString& port);
    const QString& listenStatus() const { return listenStatus_; }
    // The listen status is an error (a bad port, or one the system refused).
    bool listenFailed() const { return listenFailed_; }
    // While listening: where a desk on the network sends its commands ("Send to 192.168.1.20,
    // port 9000."); empty otherwise.
    const QString& listenAddresses() const { return listenAddresses_; }
    const std::optional<QString>& lastReceived() const { return lastReceived_; }
    // One datagram as the listener hands it over: decoded, parsed and performed.
    void receive(std::span<const std::uint8_t> datagram);
    // How many received commands were performed since the link was made.
    std::uint64_t commandsPerformed() const { return commandsPerformed_; }

    // --- Sending -----------------------------------------------------------------------------
    bool sendEnabled() const;
    QString destinationHost() const;
    QString destinationPort() const;
    // The stored choice when it is one of the raw texts, otherwise QLab exactly when a workspace ID
    // is stored.
    OSCDestinationType destinationType() const;
    QString qlabWorkspace() const;
    // The passcode is kept for this session only, never stored.
    const QString& qlabPasscode() const { return qlabPasscode_; }
    void setSendEnabled(bool on);
    void setDestinationHost(const QString& host);
    void setDestinationPort(const QString& port);
    void setDestinationType(OSCDestinationType type);
    void setQlabWorkspace(const QString& workspace);
    void setQlabPasscode(const QString& passcode);
    const std::optional<QString>& sendStatus() const { return sendStatus_; }
    // How long a generic send may take before its status reports the timeout (3 s unless
    // changed; tests shorten it).
    void setSendTimeout(std::chrono::milliseconds timeout) { udpSender_.setTimeout(timeout); }

    // Sends to the destination while sending is on; `showSuccess` puts "Sent /address" in the status.
    void send(const OSCMessage& message, bool showSuccess);
    // The hand-typed message of the OSC tab.
    const QString& messageText() const { return messageText_; }
    void setMessageText(const QString& text);
    void sendCustomMessage();

    Section section() const { return section_; }
    void setSection(Section section);

signals:
    // Every message that leaves through send() while sending is enabled.
    void messageSent(const tarnwick::OSCMessage& message, bool showSuccess);
    // Sending was switched on or off.
    void sendEnabledChanged(bool on);
    // A command asked for chasing incoming timecode to be switched on or off.
    void chaseRequested(bool on);

private:
    void reportEvent(ClockTime::Event event, double seconds);
    void restartListener();
    void stopListener();
    void listenerSettled();
    void perform(const OSCCommand& command);
    void destinationChanged();
    void closeQLabConnection();
    void setSendStatus(const std::optional<QString>& status);

    // The send settings as stored, read once and kept until one of them changes (every change
    // goes through this link's setters): a busy engine step sends several messages, and reading
    // the store for each costs more than the send itself.
    struct Destination {
        bool enabled = false;
        std::string host;
        std::optional<int> port; // nothing: not a number
        OSCDestinationType type = OSCDestinationType::generic;
    };
    const Destination& destination() const;

    ClockController& hub_;
    Appearance& appearance_;
    Preferences prefs_;
    mutable std::optional<Destination> destination_;

    QString qlabPasscode_;
    std::unique_ptr<QLabOSCConnection> qlabConnection_;
    std::unique_ptr<OSCUDP::Listener> listener_;
    OSCUDP::Sender udpSender_; // the generic destination's sockets and looked-up names
    QTimer listenerSettle_;
    QString listenerPortText_;
    QString listenStatus_ = QStringLiteral("Receiving off");
    bool listenFailed_ = false;
    QString listenAddresses_;
    std::optional<QString> lastReceived_;
    std::optional<QString> sendStatus_;
    QString messageText_;
    Section section_ = Section::send;
    std::uint64_t commandsPerformed_ = 0;
};

template <> struct EnumCases<OSCLink::Section> {
    static constexpr std::array<std::pair<OSCLink::Section, std::string_view>, 3> list{{
        {OSCLink::Section::receive, "Receive"},
        {OSCLink::Section::send, "Send"},
        {OSCLink::Section::timed, "Timed Messages"},
    }};
};

} // namespace tarnwick
