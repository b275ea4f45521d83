// Any bytes: a whole document or one of the two errors, never a crash. A decoded document
// must encode and decode back to itself.
#include "settings/SettingsDocument.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto result = tarnwick::SettingsDocument::decode(std::span<const std::uint8_t>(data, size));
    if (const auto* document = std::get_if<tarnwick::SettingsDocument>(&result)) {
        const auto again = tarnwick::SettingsDocument::decode(document->encode());
        const auto* reread = std::get_if<tarnwick::SettingsDocument>(&again);
        if (!reread || !(*reread == *document)) std::abort();
    }
    return 0;
}
