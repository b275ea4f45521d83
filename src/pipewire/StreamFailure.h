#pragma once
// Why a stream offered to the PipeWire graph could not be made. Kept apart from the stream itself,
// so that an owner's header can name the reason without PipeWire's own headers.

namespace tarnwick {

enum class StreamFailure {
    noDaemon, // no PipeWire daemon answered
    refused,  // the daemon did not take the stream
};

} // namespace tarnwick
