// Still pictures and presets on real files in a private data folder.
#include "QtPrinting.h"
#include "feeds/StillImage.h"
#include "feeds/StoredImage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>

namespace tarnwick {
namespace {

using ImageError = StillImage::ImageError;

// Runs `f` and returns the error it throws, or nothing when it does not throw.
template <class F> std::optional<StillImage::Failure> failureOf(F&& f)
{
    // Only StillImage's own failure is turned into a value. Another type of exception passes
    // through and fails the test, so it cannot be mistaken for an expected refusal.
    try {
        f();
    } catch (const StillImage::Failure& failure) {
        // Returned as a copy, because the caught object ends with the handler.
        return failure;
    }
    return std::nullopt;
}

QImage solid(int width, int height, QColor colour)
{
    // ARGB32 is also the format of imported frames, and QImage's equality needs equal formats as
    // well as equal pixels.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The checksum PNG requires after each chunk, worked out bit by bit: it starts with all ones,
// takes the low bit first and is inverted at the end.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Going through quint8 prevents sign extension. Where char is signed, a byte of 0xFF would
        // otherwise widen to 0xFFFFFFFF and flip all 32 bits instead of the low eight.
        crc ^= static_cast<quint8>(c);
        // The low bit decides each round: 0 minus 1 gives a mask of all ones that lets the
        // polynomial in, 0 minus 0 gives a mask that keeps it out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds a PNG chunk: four bytes of length, four of type, the data and four of checksum. An IHDR
// with 13 bytes of data thus takes 25 bytes, and an empty IEND takes 12.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    // The length counts the data alone, while the checksum below covers type and data together.
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return out + body + crc;
}

// A tiny, well-formed PNG whose header claims `side` × `side` RGBA pixels.
QByteArray bombPNG(quint32 side)
{
    // Width and height take the first eight bytes, then bit depth and colour type. The last three
    // bytes stay zero, which selects the standard compression and filtering and no interlacing.
    QByteArray header(13, '\0');
    // PNG numbers are big-endian: 30000 is stored as 00 00 75 30.
    qToBigEndian<quint32>(side, header.data());
    qToBigEndian<quint32>(side, header.data() + 4);
    header[8] = 8;                                                          // bit depth
    header[9] = 6;                                                          // RGBA
    // qCompress puts a four-byte size before its stream, which PNG does not know, so it is cut
    // off. The stream unpacks to just 64 KiB, whereas 30000 × 30000 pixels of four bytes would
    // need 3.6 GB.
    const QByteArray zeros = qCompress(QByteArray(64 * 1024, '\0')).mid(4); // zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zeros) +
           chunk("IEND", {});
}

// Each test gets a new fixture and so two empty folders: data_ is where the program stores its
// current picture and presets, files_ holds the source files to import. Keeping them apart means a
// source file can never be taken for stored state.
class StillImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data_.isValid());
        ASSERT_TRUE(files_.isValid());
        // This has to happen before the first StillImage call of a test, or that call would work
        // on the user's own data folder.
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    QString file(const QString& name) const { return files_.filePath(name); }
    QString saveImage(const QString& name, const QImage& image, const char* format = "png") const
    {
        const QString path = file(name);
        // A function that returns a value cannot use ASSERT, so a failed save is reported here and
        // the path is returned all the same.
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QString presetsFolder() const { return data_.filePath(QStringLiteral("Tarnwick/Image Presets")); }
    QString currentFile() const { return data_.filePath(QStringLiteral("Tarnwick/SyphonImage.plist")); }
    // Makes an empty file. That is enough for the listing tests, since the list goes by file name
    // and kind and not by content.
    void touchPreset(const QString& name) const
    {
        QDir().mkpath(presetsFolder());
        QFile f(presetsFolder() + QLatin1Char('/') + name);
        // A failure here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir data_;
    QTemporaryDir files_;
};

TEST_F(StillImageTest, NameRule)
{
    const QString sixtyFour(64, QLatin1Char('x'));
    // 64 characters as the user sees them, each an e with a combining accent (128 code units).
    QString accented;
    // The limit counts what the reader sees as characters. Counting code units would refuse this
    // name at 128, though it has just 64 visible characters.
    for (int i = 0; i < 64; ++i)
        accented += QStringLiteral("e\u0301");
    // The expected value is the name with outer white space removed, or nothing for a refusal. A
    // line break at the end is trimmed away, but one in the middle refuses the name. "Café: Act 1"
    // fails for its colon, not its accent: "Café" alone can be saved.
    const struct {
        QString name;
        std::optional<QString> valid;
    } cases[] = {
        {QStringLiteral("  Stage Left \n"), QStringLiteral("Stage Left")},
        {sixtyFour, sixtyFour},
        {accented, accented},
        {QStringLiteral("Café: Act 1"), std::nullopt},
        {sixtyFour + QLatin1Char('x'), std::nullopt},
        {accented + QLatin1Char('e'), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("   \t"), std::nullopt},
        {QStringLiteral(".hidden"), std::nullopt},
        {QStringLiteral("a/b"), std::nullopt},
        {QStringLiteral("a\\b"), std::nullopt},
        {QStringLiteral("a\u0007b"), std::nullopt},
        {QStringLiteral("a\nb"), std::nullopt},
        {QStringLiteral("Intermission 2.0"), QStringLiteral("Intermission 2.0")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StillImage::validPresetName(c.name), c.valid) << c.name.toStdString();

    const StillImage picture{QUuid::createUuid(), QStringLiteral("x.png"), solid(8, 8, Qt::red)};
    // savePreset applies the same rule itself, so a caller that skips validPresetName is still
    // refused.
    const auto failure = failureOf([&] { StillImage::savePreset(picture, QStringLiteral("a:b")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error(), ImageError::invalidPresetName);
    EXPECT_EQ(failure->description(),
              QStringLiteral("Enter a name of up to 64 characters without slashes or colons."));
    // The name is checked before the disk is touched: a refused save does not even create the
    // folder.
    EXPECT_FALSE(QFileInfo::exists(presetsFolder()));
}

TEST_F(StillImageTest, SavedPresetsAndReservedNames)
{
    // The alpha of 128 lets the frame comparisons below show that partial transparency survives
    // storing and loading.
    const StillImage picture{QUuid::createUuid(), QStringLiteral("stage.png"),
                             solid(40, 30, QColor(10, 20, 30, 128))};
    // The returned name is the trimmed one, and the file is named after it.
    EXPECT_EQ(StillImage::savePreset(picture, QStringLiteral("  Stage Left  ")),
              QStringLiteral("Stage Left"));
    EXPECT_TRUE(QFileInfo(presetsFolder() + QStringLiteral("/Stage Left.plist")).isFile());
    EXPECT_EQ(StillImage::savePreset(picture, QStringLiteral("Café")), QStringLiteral("Café"));

    // Nothing but "Stage Left" and "Café" has been saved, so the first three names clash with
    // built-in pictures and the rest with saved presets. Case is ignored, and so are accents:
    // "cafe" is taken because of "Café".
    for (const QString& name :
         {QStringLiteral("big ben"), QStringLiteral("SNOWFLAKE"), QStringLiteral("cinderella (transparent)"),
          QStringLiteral("cafe"), QStringLiteral("CAFÉ"), QStringLiteral("stage left")}) {
        const auto failure = failureOf([&] { StillImage::savePreset(picture, name); });
        ASSERT_TRUE(failure) << name.toStdString();
        EXPECT_EQ(failure->error(), ImageError::duplicatePresetName) << name.toStdString();
        EXPECT_EQ(failure->description(), QStringLiteral("A preset with this name already exists."));
    }
    // The list is sorted, not in order of saving, and the refused names have added nothing to it.
    EXPECT_EQ(StillImage::customPresetNames(),
              (QStringList{QStringLiteral("Café"), QStringLiteral("Stage Left")}));

    // Loading a preset gives the same pixels with a new identity and makes it current.
    const StillImage loaded = StillImage::loadPreset(QStringLiteral(" Stage Left "));
    EXPECT_NE(loaded.id, picture.id);
    EXPECT_EQ(loaded.filename, QStringLiteral("stage.png"));
    EXPECT_EQ(loaded.frame, picture.frame);
    const auto restored = StillImage::restore();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->frame, picture.frame);
    // The identity belongs to the picture in memory, not to the stored record, so reading the same
    // picture again gives a new one.
    EXPECT_NE(restored->id, loaded.id);

    const auto missing = failureOf([] { StillImage::loadPreset(QStringLiteral("Nobody")); });
    ASSERT_TRUE(missing);
    // A preset with no file behind it gives a description but no ImageError code, so callers must
    // not count on a code being there.
    EXPECT_FALSE(missing->error());
    EXPECT_FALSE(missing->description().isEmpty());
}

TEST_F(StillImageTest, PresetListOrderAndWhatCounts)
{
    EXPECT_TRUE(StillImage::customPresetNames().isEmpty()); // no folder at all
    for (const QString& name :
         {QStringLiteral("Act 10.plist"), QStringLiteral("Act 2.plist"), QStringLiteral("act 3.plist"),
          QStringLiteral(".hidden.plist"), QStringLiteral("notes.txt"), QStringLiteral("bad:name.plist")})
        touchPreset(name);
    QDir().mkpath(presetsFolder() + QStringLiteral("/folder.plist"));
    // The link points to a valid preset file in the same folder, so it can only be left out for
    // being a link; the folder made above likewise has the right suffix but the wrong kind.
    QFile::link(presetsFolder() + QStringLiteral("/Act 2.plist"),
                presetsFolder() + QStringLiteral("/linked.plist"));
    // Numbers inside names compare by value and case is ignored, giving 2, 3, 10. A plain
    // character comparison would put "Act 10" first and "act 3" after all names with a capital.
    EXPECT_EQ(StillImage::customPresetNames(),
              (QStringList{QStringLiteral("Act 2"), QStringLiteral("act 3"), QStringLiteral("Act 10"),
                           QStringLiteral("bad:name")}));

    QStringList names{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("a10"),
                      QStringLiteral("a9")};
    // Sorts the list in place.
    StillImage::sortPresetNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("a9"),
                                  QStringLiteral("a10"), QStringLiteral("b")}));

    // A hand-placed file whose name breaks the rule lists but does not load.
    const auto failure = failureOf([] { StillImage::loadPreset(QStringLiteral("bad:name")); });
    ASSERT_TRUE(failure);
    // Loading checks the name before looking for the file, so the code is about the name although
    // the file exists.
    EXPECT_EQ(failure->error(), ImageError::invalidPresetName);
}

TEST_F(StillImageTest, ImportLimitsTheLongestSide)
{
    // The longest side is brought down to 4096 and the other follows in proportion, with the
    // fraction dropped: 4000 × 4096 / 6000 is 2730.67 and becomes 2730, and 3000 × 4096 / 5000 is
    // 2457.6 and becomes 2457. Smaller pictures are not enlarged, and a side of exactly 4096 is
    // left as it is.
    const struct {
        QSize stored;
        const char* format;
        QSize expected;
    } cases[] = {
        {{6000, 4000}, "jpeg", {4096, 2730}},
        {{3000, 5000}, "jpeg", {2457, 4096}},
        {{800, 600}, "png", {800, 600}},
        {{4096, 64}, "png", {4096, 64}},
    };
    for (const auto& c : cases) {
        const QString name = QStringLiteral("picture.") + QLatin1String(c.format);
        const QString path =
            saveImage(name, solid(c.stored.width(), c.stored.height(), Qt::darkGreen), c.format);
        const StillImage picture = StillImage::importFile(path);
        EXPECT_EQ(picture.frame.size(), c.expected) << c.stored.width() << "x" << c.stored.height();
        // Just the file name is kept, without its folder.
        EXPECT_EQ(picture.filename, name);
        // JPEG has no alpha channel, yet the frame has one: the import brings both formats to the
        // same pixel layout.
        EXPECT_EQ(picture.frame.format(), QImage::Format_ARGB32);
        // Importing also makes the picture current, and the stored copy has the reduced size.
        EXPECT_EQ(StillImage::restore()->frame.size(), c.expected);
    }
}

TEST_F(StillImageTest, ImportTurnsRotatedPhotosUpright)
{
    // A missing tool fails the test instead of skipping it, so the rotation check cannot drop out
    // unnoticed.
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_FAIL() << "exiftool is needed (package libimage-exiftool-perl)";
    // Red in the top-left quarter as stored; the camera was turned, so it belongs top-right.
    QImage stored = solid(300, 200, Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    const QString path = saveImage(QStringLiteral("photo.jpg"), stored, "jpeg");
    // Orientation 6 asks the viewer to turn the picture a quarter clockwise; -n makes exiftool
    // take the number as it is. It must run after saving, because it edits the finished file.
    ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"),
                                {QStringLiteral("-q"), QStringLiteral("-Orientation=6"), QStringLiteral("-n"),
                                 QStringLiteral("-overwrite_original"), path}),
              0);

    const StillImage picture = StillImage::importFile(path);
    // The turn swaps the sides, and a stored pixel (x, y) lands at (199 - y, x). The point (170,
    // 40) therefore comes from (40, 29), inside the red quarter, while (30, 40) comes from (40,
    // 169) and (170, 260) from (260, 29), both blue.
    ASSERT_EQ(picture.frame.size(), QSize(200, 300));
    // JPEG is lossy, so the colours are compared with thresholds, at points well away from the
    // edge between red and blue.
    EXPECT_GT(qRed(picture.frame.pixel(170, 40)), 200);
    EXPECT_LT(qBlue(picture.frame.pixel(170, 40)), 60);
    EXPECT_GT(qBlue(picture.frame.pixel(30, 40)), 200);
    EXPECT_GT(qBlue(picture.frame.pixel(170, 260)), 200);
}

TEST_F(StillImageTest, UnreadableFilesLeaveTheCurrentPictureAlone)
{
    // This import makes a current picture, which the failed imports below must not replace.
    const StillImage first =
        StillImage::importFile(saveImage(QStringLiteral("first.png"), solid(64, 48, Qt::yellow)));
    QFile text(file(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a picture\n");
    text.close();
    QFile bomb(file(QStringLiteral("bomb.png")));
    ASSERT_TRUE(bomb.open(QIODevice::WriteOnly));
    bomb.write(bombPNG(30000));
    bomb.close();
    // Qt can read the claimed size, so the file is not refused merely for a broken header.
    ASSERT_EQ(QImageReader(bomb.fileName()).size(), QSize(30000, 30000)); // the header is readable

    // Text with a picture's suffix, a huge claimed size, a missing file and a folder: the caller
    // gets the same code and message for all four.
    for (const QString& path :
         {text.fileName(), bomb.fileName(), file(QStringLiteral("absent.png")), files_.path()}) {
        const auto failure = failureOf([&] { StillImage::importFile(path); });
        ASSERT_TRUE(failure) << path.toStdString();
        EXPECT_EQ(failure->error(), ImageError::unreadable);
        EXPECT_EQ(failure->description(), QStringLiteral("The selected file could not be read as an image."));
    }
    const auto restored = StillImage::restore();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->filename, QStringLiteral("first.png"));
    EXPECT_EQ(restored->frame, first.frame);
}

TEST_F(StillImageTest, RemoveForgetsOnlyTheCurrentPicture)
{
    EXPECT_FALSE(StillImage::restore());
    EXPECT_NO_THROW(StillImage::remove()); // nothing to remove is fine
    const StillImage picture =
        StillImage::importFile(saveImage(QStringLiteral("a.png"), solid(16, 16, Qt::red)));
    // The preset is a file of its own, so it remains when the current picture is removed.
    StillImage::savePreset(picture, QStringLiteral("Keep"));
    ASSERT_TRUE(QFileInfo::exists(currentFile()));
    StillImage::remove();
    EXPECT_FALSE(QFileInfo::exists(currentFile()));
    // Having no current picture is a normal state and gives an empty result, not a failure.
    EXPECT_FALSE(StillImage::restore());
    EXPECT_EQ(StillImage::customPresetNames(), QStringList{QStringLiteral("Keep")});
}

TEST_F(StillImageTest, BuiltInPictures)
{
    const QString folder = builtInBackdropsFolder();
    // Goes through the enumeration's own list, so a built-in picture added there is checked here
    // too and needs a file of the right name and size.
    for (const auto& [value, raw] : EnumCases<BuiltInImage>::list) {
        // The length is passed along, so the conversion does not depend on a terminating zero.
        const QString name = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
        const StillImage picture = StillImage::loadPreset(value, folder);
        EXPECT_EQ(picture.filename, name + QStringLiteral(".png"));
        EXPECT_EQ(picture.frame.size(), QSize(1920, 1080));
        // The name alone decides which alpha is expected: a picture ending in "(Transparent)" must
        // have a clear corner, and the others an opaque one.
        const bool transparent = name.endsWith(QStringLiteral("(Transparent)"));
        EXPECT_EQ(qAlpha(picture.frame.pixel(0, 0)), transparent ? 0 : 255) << name.toStdString();
    }
    // Without a folder argument the program's own lookup is used, and loading a built-in picture
    // makes it current just as an import does.
    const StillImage bigBen = StillImage::loadPreset(BuiltInImage::bigBen);
    EXPECT_EQ(StillImage::restore()->filename, QStringLiteral("Big Ben.png"));
    const auto failure = failureOf([&] { StillImage::savePreset(bigBen, QStringLiteral("Big Ben")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error(), ImageError::duplicatePresetName);

    // The empty folder stands for an installation without its pictures. Unlike a missing custom
    // preset, this failure carries the unreadable code.
    const auto missing = failureOf([&] { StillImage::loadPreset(BuiltInImage::artDeco, files_.path()); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->error(), ImageError::unreadable);
}

TEST_F(StillImageTest, StoredImageFormat)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    solid(3, 2, QColor(1, 2, 3, 4)).save(&buffer, "png");
    const StoredImage stored{QStringLiteral("Café.png"), png};

    // If encoding fails, the empty array makes the next check fail, instead of the test reading a
    // value that is not there.
    const QByteArray binary = stored.encoded().value_or(QByteArray());
    EXPECT_TRUE(binary.startsWith("bplist00"));
    EXPECT_EQ(StoredImage::fromPropertyList(binary), stored);

    // The same record in the XML form of a property list, with the name in UTF-8 and the picture
    // in base64. The reader has to accept both forms, although encoded() writes the binary one.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>filename</key><string>Caf\xc3\xa9.png</string><key>png</key><data>" +
                           png.toBase64() + "</data></dict></plist>\n";
    EXPECT_EQ(StoredImage::fromPropertyList(xml), stored);

    // In order: nothing, plain junk, the right signature with junk behind it, an array at the top,
    // a number as the file name, and a record without its picture.
    const QByteArray wrong[] = {
        QByteArray(),
        QByteArray("garbage that is no property list"),
        QByteArray("bplist00") + QByteArray(40, '\xff'),
        "<plist version=\"1.0\"><array><string>x</string></array></plist>",
        "<plist "
        "version=\"1.0\"><dict><key>filename</key><integer>3</integer><key>png</key><data>AA==</data></"
        "dict></plist>",
        "<plist version=\"1.0\"><dict><key>filename</key><string>x</string></dict></plist>",
    };
    // A name with a NUL inside once made the property-list library abort the program.
    const QByteArray nulName = QByteArray("<plist version=\"1.0\"><dict><key>filename</key><string>a") +
                               QByteArray(3, '\0') +
                               "b</string><key>png</key><data>AA==</data></dict></plist>";
    EXPECT_FALSE(StoredImage::fromPropertyList(nulName));
    for (const QByteArray& bytes : wrong)
        EXPECT_FALSE(StoredImage::fromPropertyList(bytes)) << bytes.left(40).toStdString();
    // Every truncation is refused or read whole; none crashes or reads out of bounds.
    for (qsizetype n = 0; n < binary.size(); ++n) {
        // The loop runs from zero bytes to one short of the whole, so the complete record never
        // comes up here.
        const auto partial = StoredImage::fromPropertyList(binary.left(n));
        if (partial) {
            EXPECT_EQ(*partial, stored) << n;
        }
    }

    // A damaged current file at start-up is an error with a description, and nothing is made up.
    QDir().mkpath(QFileInfo(currentFile()).absolutePath());
    // Written directly, not through StoredImage, because the content must be something the program
    // would not write itself.
    QFile damaged(currentFile());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("bplist00 damaged");
    damaged.close();
    // A damaged file throws, whereas a missing one gives an empty result, so the two cases can be
    // told apart at start-up.
    auto failure = failureOf([] { StillImage::restore(); });
    ASSERT_TRUE(failure);
    // The failure lies in the record, before a picture is decoded, and so has no code. The next
    // case gets past the record and fails on the picture, which does give one.
    EXPECT_FALSE(failure->error());
    EXPECT_FALSE(failure->description().isEmpty());

    // A sound record around bytes that are no PNG is an unreadable picture.
    StoredImage{QStringLiteral("x.png"), QByteArray("not a png")}.write(currentFile());
    failure = failureOf([] { StillImage::restore(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error(), ImageError::unreadable);
}

} // namespace
} // namespace tarnwick
