// The release endpoint's answer comes from the network: decoding any bytes must give a whole
// release or an error, and a decoded release must survive the version comparison.
#include "updates/Release.h"
#include "updates/VersionOrder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto decoded = tarnwick::Release::decode(bytes);
    if (const auto* release = std::get_if<tarnwick::Release>(&decoded)) {
        if (!tarnwick::isAbsoluteURL(release->downloadUrl)) __builtin_trap();
        (void)tarnwick::isNewer(*release, "1.4.2", "37");
        (void)release->label();
    }
    return 0;
}
