// Still pictures from outside: the saved still-picture file, where any bytes must give a whole
// record or nothing and a record's PNG must decode to a picture or a clean error; and the same
// bytes as a picture file the operator imports (any format the reader knows, with EXIF
// orientation), which must give an upright picture within the size limit, stored whole, or a clean
// error, without ever decoding more pixels than the limit allows.
#include "feeds/StillImage.h"
#include "feeds/StoredImage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> home;
QString picturePath;

// Imports `bytes` as a picture file; a picture that comes out must be within the limits and be
// what the current-picture file now holds.
void import(const QByteArray& bytes)
{
    QFile file(picturePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(bytes);
    file.close();
    QFile::remove(tarnwick::StillImage::currentImagePath());
    try {
        const auto picture = tarnwick::StillImage::importFile(picturePath);
        const QSize size = picture.frame.size();
        if (picture.frame.isNull() || size.width() > 4096 || size.height() > 4096) std::abort();
        const auto stored = tarnwick::StillImage::decode(
            tarnwick::StoredImage::read(tarnwick::StillImage::currentImagePath()));
        if (stored.frame.size() != size) std::abort();
    } catch (const tarnwick::StillImage::Failure&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The image format plugins are found and kept once, through the application object.
    static QCoreApplication app(*argc, *argv);
    // A memory-backed folder when there is one: each stored picture is synced to its disk.
    const QString shm = QStringLiteral("/dev/shm");
    home = QDir(shm).exists() ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/tarnwick-fuzz-XXXXXX"))
                              : std::make_unique<QTemporaryDir>();
    if (!home->isValid()) std::abort();
    qputenv("XDG_DATA_HOME", QFile::encodeName(home->filePath("data")));
    QDir().mkpath(home->filePath("data"));
    picturePath = home->filePath("picture");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    import(bytes);
    const auto stored = tarnwick::StoredImage::fromPropertyList(bytes);
    if (!stored) return 0;
    try {
        const auto picture = tarnwick::StillImage::decode(*stored);
        if (picture.frame.isNull()) __builtin_trap(); // decode promises a picture or an error
    } catch (const tarnwick::StillImage::Failure&) {
    }
    return 0;
}
