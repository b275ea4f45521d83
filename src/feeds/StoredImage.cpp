#include "feeds/StoredImage.h"

#include "feeds/AtomicWrite.h"
#include "feeds/StillImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

namespace tarnwick {

namespace {

// A stored PNG of at most 4096 × 4096 pixels stays far below this; anything larger is not ours.
constexpr qint64 maxFileSize = 256LL * 1024 * 1024;

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// libplist 2.2 reports nothing from plist_to_bin and later versions an error code: true unless
// an error was reported.
template <class Convert> bool converted(Convert convert)
{
    using Result = decltype(convert());
    if constexpr (std::is_void_v<Result>) {
        convert();
        return true;
    } else {
        return convert() == Result{};
    }
}

// libplist 2.3 added a format argument (a place for the format it found, may be null) to
// plist_from_memory; 2.2 has none. Written as a template so that only the form this library
// declares is compiled.
template <class Parse> void parseMemory(Parse parse, const char* bytes, uint32_t length, plist_t* root)
{
    if constexpr (std::is_invocable_v<Parse, const char*, uint32_t, plist_t*, std::nullptr_t>)
        parse(bytes, length, root, nullptr);
    else
        parse(bytes, length, root);
}

// The buffer plist_to_bin hands out goes back through the library: plist_mem_free from 2.3 on,
// which replaced plist_to_bin_free (gone in 2.6).
void freeBinary(char* bytes)
{
#if TARNWICK_PLIST_HAS_MEM_FREE
    plist_mem_free(bytes);
#else
    plist_to_bin_free(bytes);
#endif
}

QString damagedMessage()
{
    return QStringLiteral("The saved image data is damaged or not in the expected format.");
}

} // namespace

std::optional<QByteArray> StoredImage::encoded() const
{
    PlistPtr dict(plist_new_dict());
    const QByteArray name = filename.toUtf8();
    plist_dict_set_item(dict.get(), "filename", plist_new_string(name.constData()));
    plist_dict_set_item(dict.get(), "png",
                        plist_new_data(png.constData(), static_cast<uint64_t>(png.size())));
    char* bytes = nullptr;
    uint32_t length = 0;
    const bool reported = converted([&] { return plist_to_bin(dict.get(), &bytes, &length); });
    // A conversion that fails (the library's only failure is running out of memory) leaves no
    // bytes; writing what it left would replace the picture with an empty file.
    std::optional<QByteArray> out;
    if (reported && bytes && length > 0) out = QByteArray(bytes, static_cast<qsizetype>(length));
    if (bytes) freeBinary(bytes);
    return out;
}

std::optional<StoredImage> StoredImage::fromPropertyList(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxFileSize) return std::nullopt;
    plist_t root = nullptr;
    parseMemory(plist_from_memory, bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
    plist_t name = plist_dict_get_item(root, "filename");
    plist_t data = plist_dict_get_item(root, "png");
    if (!name || plist_get_node_type(name) != PLIST_STRING || !data ||
        plist_get_node_type(data) != PLIST_DATA)
        return std::nullopt;

    // Read through the pointer accessors: the copying ones of libplist assert (and so abort)
    // on a string with an embedded NUL, which any file can carry.
    uint64_t nameLength = 0;
    const char* text = plist_get_string_ptr(name, &nameLength);
    uint64_t pngLength = 0;
    const char* blob = plist_get_data_ptr(data, &pngLength);
    if (!text || nameLength > 4096 || std::memchr(text, '\0', nameLength) ||
        pngLength > static_cast<uint64_t>(maxFileSize) || (pngLength && !blob))
        return std::nullopt;
    StoredImage image;
    image.filename = QString::fromUtf8(text, static_cast<qsizetype>(nameLength));
    image.png = QByteArray(blob, static_cast<qsizetype>(pngLength));
    return image;
}

void StoredImage::write(const QString& path) const
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw StillImage::Failure(
            QStringLiteral("The folder %1 could not be created.").arg(info.absolutePath()));
    const auto bytes = encoded();
    if (!bytes) throw StillImage::Failure(StillImage::ImageError::encodingFailed);
    if (const auto error = writeFileAtomically(path, *bytes)) throw StillImage::Failure(*error);
}

StoredImage StoredImage::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw StillImage::Failure(file.errorString());
    if (file.size() > maxFileSize) throw StillImage::Failure(damagedMessage());
    // As much as the file holds (and a byte more, should it have grown): asking for the limit
    // itself sets aside that much memory on every read.
    const QByteArray bytes = file.read(file.size() + 1);
    if (file.error() != QFileDevice::NoError) throw StillImage::Failure(file.errorString());
    auto image = fromPropertyList(bytes);
    if (!image) throw StillImage::Failure(damagedMessage());
    return *image;
}

} // namespace tarnwick
