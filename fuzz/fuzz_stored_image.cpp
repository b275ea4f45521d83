// The saved still-picture file: any bytes must give a whole record or nothing, and a record's
// PNG must decode to a picture or a clean error.
#include "feeds/StillImage.h"
#include "feeds/StoredImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto stored = tarnwick::StoredImage::fromPropertyList(bytes);
    if (!stored) return 0;
    try {
        const auto picture = tarnwick::StillImage::decode(*stored);
        if (picture.frame.isNull()) __builtin_trap(); // decode promises a picture or an error
    } catch (const tarnwick::StillImage::Failure&) {
    }
    return 0;
}
