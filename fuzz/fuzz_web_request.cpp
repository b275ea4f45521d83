// A request's head comes from anyone on the network: any bytes must decode to a whole request or a
// refusal (or "not yet" while within bounds), never read past them, and a decoded request must
// obey the bounds it was decoded under and route somewhere other than the page or the socket when
// it announces a body or every place is taken.
#include "web/HttpRequest.h"
#include "web/WebRoute.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarnwick::web;
    const std::span<const std::uint8_t> bytes(data, size);
    // The server's bounds, and small ones so that the edges are reached often.
    for (const HttpLimits limits : {HttpLimits{}, HttpLimits{64, 3}}) {
        const HttpDecodeResult result = decodeHttpRequest(bytes, limits);
        if (const auto* decoded = std::get_if<HttpDecoded>(&result)) {
            const HttpRequest& r = decoded->request;
            if (decoded->consumed == 0 || decoded->consumed > size || decoded->consumed > limits.maxHeadBytes)
                __builtin_trap();
            if (r.headers.size() > limits.maxHeaders || r.path.empty() || r.path.front() != '/')
                __builtin_trap();
            // Nothing is served to a request with a body, nor when every place is taken.
            const WebRoute route = routeRequest(r, false);
            if (r.announcesBody && (route == WebRoute::page || route == WebRoute::socket)) __builtin_trap();
            const WebRoute whenFull = routeRequest(r, true);
            if (whenFull == WebRoute::page || whenFull == WebRoute::socket) __builtin_trap();
        } else if (std::holds_alternative<HttpIncomplete>(result)) {
            if (size >= limits.maxHeadBytes) __builtin_trap(); // a full buffer is always decided
        } else {
            const int status = std::get<HttpRefusal>(result).status;
            if (status != 400 && status != 414 && status != 431 && status != 505) __builtin_trap();
        }
    }
    return 0;
}
