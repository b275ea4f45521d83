/*
 * Decodes pictures from image files and stored records into ARGB32 frames, and keeps the current
 * picture and the named presets as files under one storage folder. Both decoding paths end in
 * makePicture, while importing and saving a preset encode through record. importFile and
 * loadPreset replace the current picture on disk only after decoding has succeeded, so an unusable
 * picture leaves the previous one in place. Nothing is cached between calls: restore and
 * customPresetNames go back to the disk each time.
 */
#include "feeds/StillImage.h"

#include "feeds/StoredImage.h"

#include <QBuffer>
#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tarnwick {

namespace {

// importFile scales down to this limit and decode refuses anything above it, so lowering it would
// make larger pictures that are already stored unreadable.
constexpr int maxLongestSide = 4096;
// Decoding allocates the full picture before any scaling. Anything above this many pixels
// (a 50-megapixel photo is still fine) is refused from its header alone, so a small file that
// claims a huge size cannot make us allocate gigabytes or spend seconds decoding.
constexpr qint64 maxDecodedPixels = 50'000'000;
// Counted in graphemes, not in QChars or bytes. The message for invalidPresetName spells the
// number out, so the two must change together.
constexpr int maxPresetNameLength = 64;

// A string_view need not end in a NUL, so the length is passed along.
QString fromRaw(std::string_view raw)
{
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

// Each call makes a new id, even for the same picture, because the feed republishes on a changed
// id. The conversion gives later code one pixel format whatever the decoder produced.
StillImage makePicture(const QString& filename, const QImage& decoded)
{
    return StillImage{QUuid::createUuid(), filename, decoded.convertToFormat(QImage::Format_ARGB32)};
}

int graphemeCount(const QString& text)
{
    // The finder starts at 0 and returns -1 past the end, so each positive boundary closes one
    // visible character: "e" followed by a combining accent is two QChars but counts as 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Builds a key for comparison only, not for display or file names. Decomposition splits "é" into
// "e" and a combining mark, the loop drops the mark, and case folding comes last, so "Café" gives
// "cafe". The compatibility form also makes a ligature such as "ﬁ" equal to "fi".
QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        out.append(c);
    }
    return out.toCaseFolded();
}

} // namespace

// The initialisers rely on the declaration order in the class: description_ must be complete
// before utf8_ is made from it. utf8_ is a member so that the pointer what() returns lives as long
// as the exception.
StillImage::Failure::Failure(ImageError error)
    : error_(error), description_(errorDescription(error)), utf8_(description_.toStdString())
{
}

// error_ stays empty, which tells a caller that only the text describes this failure. utf8_ must
// be made from the member, since the parameter has been moved from by then.
StillImage::Failure::Failure(QString description)
    : description_(std::move(description)), utf8_(description_.toStdString())
{
}

QString errorDescription(StillImage::ImageError error)
{
    switch (error) {
    case StillImage::ImageError::unreadable:
        return QStringLiteral("The selected file could not be read as an image.");
    case StillImage::ImageError::encodingFailed:
        return QStringLiteral("The image could not be saved for the video feed.");
    case StillImage::ImageError::invalidPresetName:
        return QStringLiteral("Enter a name of up to 64 characters without slashes or colons.");
    case StillImage::ImageError::duplicatePresetName:
        return QStringLiteral("A preset with this name already exists.");
    }
    return {};
}

// Only builds the path; the folder is created when StoredImage::write first needs it.
QString StillImage::storageDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tarnwick");
}

QString StillImage::currentImagePath()
{
    return storageDirectory() + QStringLiteral("/SyphonImage.plist");
}

// The name goes into the path as given, so callers pass a result of validPresetName; a "/" in it
// would lead to another folder.
QString StillImage::presetPath(const QString& name)
{
    return storageDirectory() + QStringLiteral("/Image Presets/") + name + QStringLiteral(".plist");
}

std::optional<QString> StillImage::validPresetName(const QString& name)
{
    const QString trimmed = name.trimmed();
    // The checks apply to the trimmed text, so a name of spaces alone is refused. A leading dot
    // must stay forbidden because customPresetNames skips such files and the preset would never be
    // listed.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('.')) ||
        graphemeCount(trimmed) > maxPresetNameLength)
        return std::nullopt;
    for (const QChar c : trimmed) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    return trimmed;
}

bool StillImage::sameName(const QString& a, const QString& b)
{
    return folded(a) == folded(b);
}

void StillImage::sortPresetNames(QStringList& names)
{
    // Digit runs compare as numbers and the text between them without regard to case, the
    // order a file browser shows. Done by hand: Qt's collator has no numeric mode without ICU.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Cuts both names into runs of digits and of other text and lets the first differing pair
    // decide. For "Act 2" and "Act 10" the runs "Act " are equal, then "2" has fewer digits than
    // "10" and sorts first.
    const auto compareNatural = [&collator](const QString& a, const QString& b) {
        qsizetype i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            const bool digitA = a[i].isDigit(), digitB = b[j].isDigit();
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit() == digitA)
                ++ei;
            while (ej < b.size() && b[ej].isDigit() == digitB)
                ++ej;
            const QStringView runA = QStringView(a).sliced(i, ei - i);
            const QStringView runB = QStringView(b).sliced(j, ej - j);
            int order = 0;
            if (digitA && digitB) {
                // Compare numbers of any length: drop leading zeros, then longer is larger.
                QStringView na = runA, nb = runB;
                // Stops at one character so that "000" becomes "0" and not an empty run.
                while (na.size() > 1 && na.front() == QLatin1Char('0'))
                    na = na.sliced(1);
                while (nb.size() > 1 && nb.front() == QLatin1Char('0'))
                    nb = nb.sliced(1);
                order = na.size() != nb.size() ? (na.size() < nb.size() ? -1 : 1) : na.compare(nb);
            } else {
                order = collator.compare(runA.toString().toCaseFolded(), runB.toString().toCaseFolded());
            }
            if (order != 0) return order;
            i = ei;
            j = ej;
        }
        // One name has run out here. The longer one sorts later: "Act 2" against "Act 2b" gives 0
        // - 1 = -1.
        return (i < a.size()) - (j < b.size());
    };
    // Names that still compare equal ("a" and "A") get one fixed order.
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int order = compareNatural(a, b);
        // "Act 02" and "Act 2" also tie in the natural order; the plain comparison then puts "Act
        // 02" first.
        return order != 0 ? order < 0 : a < b;
    });
}

StoredImage StillImage::record() const
{
    QByteArray png;
    QBuffer buffer(&png);
    if (frame.isNull() || !buffer.open(QIODevice::WriteOnly)) throw Failure(ImageError::encodingFailed);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(frame)) throw Failure(ImageError::encodingFailed);
    return StoredImage{filename, png};
}

StillImage StillImage::decode(const StoredImage& stored)
{
    QBuffer buffer;
    buffer.setData(stored.png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // What we stored is at most 4096 pixels on a side; a larger header is not ours.
    const QSize size = reader.size();
    // Checked before read(), so an oversized header is refused before its pixels are decoded. A
    // side of exactly 4096 passes.
    if (!size.isValid() || size.width() > maxLongestSide || size.height() > maxLongestSide)
        throw Failure(ImageError::unreadable);
    const QImage image = reader.read();
    if (image.isNull()) throw Failure(ImageError::unreadable);
    return makePicture(stored.filename, image);
}

StillImage StillImage::importFile(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true); // EXIF orientation: rotated photos come out upright
    if (!reader.canRead()) throw Failure(ImageError::unreadable);

    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The cast makes the product 64-bit: 60000 × 60000 would overflow an int. A picture of
        // 8000 × 6000 has 48,000,000 pixels, passes, and is then read at 4096 × 3072.
        if (stored.isEmpty() || static_cast<qint64>(stored.width()) * stored.height() > maxDecodedPixels)
            throw Failure(ImageError::unreadable);
        // The orientation swaps sides but not the longest one, so the header size decides.
        if (std::max(stored.width(), stored.height()) > maxLongestSide)
            reader.setScaledSize(stored.scaled(maxLongestSide, maxLongestSide, Qt::KeepAspectRatio));
    }
    // A format that does not tell its size first keeps Qt's own allocation limit, which only
    // applies without a scaled size.
    QImage image = reader.read();
    if (image.isNull()) throw Failure(ImageError::unreadable);
    // Catches a picture whose header gave no size. Without this step the file written below could
    // exceed the limit in decode, and restore would refuse it at the next start.
    if (std::max(image.width(), image.height()) > maxLongestSide)
        image = image.scaled(maxLongestSide, maxLongestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    StillImage picture = makePicture(QFileInfo(path).fileName(), image);
    // Stores the scaled, upright frame, so restoring no longer needs the original file. If writing
    // throws, the caller gets no picture either.
    picture.record().write(currentImagePath());
    return picture;
}

StillImage StillImage::loadPreset(BuiltInImage image, const QString& folder)
{
    const QString path = builtInImagePath(image, folder);
    if (folder.isEmpty() || !QFileInfo(path).isFile()) throw Failure(ImageError::unreadable);
    // Going through importFile also makes the built-in picture the current one on disk.
    return importFile(path);
}

StillImage StillImage::loadPreset(const QString& named)
{
    const auto name = validPresetName(named);
    if (!name) throw Failure(ImageError::invalidPresetName);
    const StoredImage stored = StoredImage::read(presetPath(*name));
    // Decoding comes before the write so that a damaged preset throws while the current picture is
    // still untouched. The record is then written as it was read, without encoding it again.
    StillImage picture = decode(stored);
    stored.write(currentImagePath());
    return picture;
}

QString StillImage::savePreset(const StillImage& from, const QString& named)
{
    const auto name = validPresetName(named);
    if (!name) throw Failure(ImageError::invalidPresetName);
    // Built-in names are reserved even though no preset file carries them.
    for (const auto& [value, raw] : EnumCases<BuiltInImage>::list)
        if (sameName(*name, fromRaw(raw))) throw Failure(ImageError::duplicatePresetName);
    // An existing preset is not overwritten: "cafe" is refused while "Café" exists. If the folder
    // cannot be listed this throws, and nothing is saved.
    for (const QString& existing : customPresetNames())
        if (sameName(*name, existing)) throw Failure(ImageError::duplicatePresetName);
    from.record().write(presetPath(*name));
    return *name;
}

QStringList StillImage::customPresetNames()
{
    namespace fs = std::filesystem;
    const fs::path folder(
        QFile::encodeName(storageDirectory() + QStringLiteral("/Image Presets")).toStdString());
    std::error_code ec;
    // No folder yet simply means no presets, not a failure.
    if (!fs::exists(folder, ec)) return {};
    fs::directory_iterator it(folder, ec);
    if (ec) throw Failure(QString::fromStdString(ec.message()));
    QStringList names;
    // increment(ec) reports an error instead of throwing and then leaves the iterator at the end,
    // so the check after the loop is what tells a broken listing from a finished one.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& entry = it->path();
        const std::string file = entry.filename().string();
        if (file.empty() || file.front() == '.' || entry.extension() != ".plist") continue;
        std::error_code typeError;
        // Symbolic links count as what they are, not as what they point to.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError) || typeError) continue;
        // stem() drops only the last extension: "Act 1.5.plist" gives "Act 1.5".
        names.append(QFile::decodeName(entry.stem().c_str()));
    }
    if (ec) throw Failure(QString::fromStdString(ec.message()));
    sortPresetNames(names);
    return names;
}

void StillImage::remove()
{
    const QString path = currentImagePath();
    QFile file(path);
    // A file that is already gone counts as success, so calling this twice does no harm.
    if (file.exists() && !file.remove()) throw Failure(file.errorString());
}

std::optional<StillImage> StillImage::restore()
{
    const QString path = currentImagePath();
    // Only a missing file gives nothing; one that exists but cannot be read or decoded throws.
    if (!QFileInfo::exists(path)) return std::nullopt;
    return decode(StoredImage::read(path));
}

} // namespace tarnwick
