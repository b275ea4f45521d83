#pragma once
// Whether the computer's own clock can be trusted: what the kernel says of its synchronisation
// (the unsynchronised flag, the estimated and maximum error), judged into a state and the quiet
// warning the readout shows. The kernel is read through a ClockSyncSource (KernelClockSync, in
// system/), so tests can put the clock into every state by hand.
#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

// The kernel's view of the system clock (adjtimex/ntp_adjtime).
struct KernelClockStatus {
    bool unsynchronised = false; // STA_UNSYNC set, or the call answered TIME_ERROR
    std::int64_t estimatedErrorUs = 0;
    std::int64_t maximumErrorUs = 0;

    friend bool operator==(const KernelClockStatus&, const KernelClockStatus&) = default;
};

// Where the status comes from; none when it cannot be read.
class ClockSyncSource {
public:
    virtual ~ClockSyncSource() = default;
    virtual std::optional<KernelClockStatus> read() const = 0;
};

// A source that says what a test tells it to.
class ManualClockSync final : public ClockSyncSource {
public:
    explicit ManualClockSync(std::optional<KernelClockStatus> status = KernelClockStatus{}) : status_(status)
    {
    }
    std::optional<KernelClockStatus> read() const override { return status_; }
    void set(std::optional<KernelClockStatus> status) { status_ = status; }

private:
    std::optional<KernelClockStatus> status_;
};

struct ClockSyncHealth {
    enum class State {
        synchronised,   // synchronised, estimated error within the limit
        unsynchronised, // the kernel says the clock is not synchronised
        largeError,     // synchronised, but its estimated error exceeds the limit
        unknown,        // the status cannot be read
    };

    State state = State::synchronised;
    std::optional<double> errorSeconds; // the estimated error, when the kernel knows it

    friend bool operator==(const ClockSyncHealth&, const ClockSyncHealth&) = default;

    // Beyond this estimated error the clock is not trusted to time a show.
    static constexpr double errorLimit = 0.100;

    static ClockSyncHealth assess(const std::optional<KernelClockStatus>& status);

    // "System clock not synchronised", with " (estimated error 250 ms)" when the error is known;
    // none while the clock can be trusted or its state cannot be read.
    std::optional<std::string> warning() const;
    // One line for a log when the state changes: the warning, or what the new state is.
    std::string stateLine() const;
};

} // namespace tarnwick
