// A page's WebSocket message comes from anyone on the network: any text must give a time exchange
// with a finite clock reading or an error, and the reply to it must be valid.
#include "web/WebMessages.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarnwick::web;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto message = decodeViewerMessage(text);
    if (const auto* sync = std::get_if<SyncRequest>(&message)) {
        if (!std::isfinite(sync->client) || size > maxViewerMessageBytes) __builtin_trap();
        (void)syncReply(sync->client, tarnwick::Instant{}, tarnwick::Instant{1'000'000});
    }
    return 0;
}
