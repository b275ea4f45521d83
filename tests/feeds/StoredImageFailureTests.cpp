// Saving a still picture when the property-list library makes no bytes, as it does when it runs
// out of memory: the save fails with its message, nothing is written, and the file already there
// stays whole. The library call is wrapped at link time (-Wl,--wrap=plist_to_bin) so that the
// failure comes on demand; every other call goes to the library itself.
#include "feeds/StillImage.h"
#include "feeds/StoredImage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <plist/plist.h>

#include <type_traits>

namespace {

bool failConversions = false;

using ConversionResult = decltype(plist_to_bin(nullptr, nullptr, nullptr));

// No bytes, and the error code where the library's version has one (PLIST_ERR_NO_MEM).
template <class R> R outOfMemory()
{
    if constexpr (!std::is_void_v<R>) return static_cast<R>(-4);
}

} // namespace

extern "C" {
ConversionResult __real_plist_to_bin(plist_t plist, char** bytes, uint32_t* length);

ConversionResult __wrap_plist_to_bin(plist_t plist, char** bytes, uint32_t* length)
{
    if (!failConversions) return __real_plist_to_bin(plist, bytes, length);
    return outOfMemory<ConversionResult>();
}
}

namespace tarnwick {
namespace {

TEST(StoredImageWrite, NoBytesFromTheLibraryIsAFailureAndTheOldFileStays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SyphonImage.plist"));
    const StoredImage before{QStringLiteral("first.png"), QByteArray("first picture")};
    before.write(path);
    const StoredImage after{QStringLiteral("second.png"), QByteArray("second picture")};

    failConversions = true;
    EXPECT_EQ(after.encoded(), std::nullopt);
    std::optional<StillImage::Failure> failure;
    try {
        after.write(path);
    } catch (const StillImage::Failure& f) {
        failure = f;
    }
    failConversions = false;

    ASSERT_TRUE(failure) << "the save reported success";
    EXPECT_EQ(failure->error(), StillImage::ImageError::encodingFailed);
    EXPECT_EQ(failure->description(), QStringLiteral("The image could not be saved for the video feed."));
    EXPECT_EQ(StoredImage::read(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("SyphonImage.plist")});

    // The library itself again: the same record is saved.
    after.write(path);
    EXPECT_EQ(StoredImage::read(path), after);
}

} // namespace
} // namespace tarnwick
