// The one-time copy of the earlier edition's still picture and presets, on real folders.
#include "QtPrinting.h"
#include "feeds/ImageStorageMigration.h"
#include "feeds/StillImage.h"
#include "feeds/StoredImage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <map>

#include <sys/resource.h>

namespace tarnwick {
namespace {

using Outcome = ImageStorageMigration::Outcome;

// Every file under `folder` with its bytes, by relative path.
std::map<QString, QByteArray> contents(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[QDir(folder).relativeFilePath(path)] = file.open(QIODevice::ReadOnly) ? file.readAll() : "?";
    }
    return files;
}

class ImageStorageMigrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data_.isValid());
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    QString oldFolder() const { return data_.filePath(QStringLiteral("Quillfield")); }
    QString newFolder() const { return data_.filePath(QStringLiteral("Tarnwick")); }
    void write(const QString& path, const QByteArray& bytes) const
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // An old folder as the earlier edition left it: a real stored picture, two presets and a
    // file of its own that is not ours to copy.
    void makeOldFolder() const
    {
        QImage red(8, 4, QImage::Format_ARGB32);
        red.fill(Qt::red);
        const StillImage picture{QUuid::createUuid(), QStringLiteral("red.png"), red};
        picture.record().write(oldFolder() + QStringLiteral("/SyphonImage.plist"));
        picture.record().write(oldFolder() + QStringLiteral("/Image Presets/Act 1.plist"));
        picture.record().write(oldFolder() + QStringLiteral("/Image Presets/Interval.plist"));
        write(oldFolder() + QStringLiteral("/Other Notes.txt"), "not an image");
    }
    // Nothing but the two folders in the data folder: no staging folder left behind.
    QStringList dataEntries() const
    {
        return QDir(data_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir data_;
};

TEST_F(ImageStorageMigrationTest, FreshInstallCreatesNothing)
{
    const auto result = ImageStorageMigration::run(oldFolder(), newFolder());
    EXPECT_EQ(result.outcome, Outcome::nothingToDo);
    EXPECT_TRUE(dataEntries().isEmpty()) << dataEntries().join(u',').toStdString();
}

TEST_F(ImageStorageMigrationTest, OldFolderOnlyIsCopiedOnceAndLeftAlone)
{
    makeOldFolder();
    const auto before = contents(oldFolder());

    const auto result = ImageStorageMigration::run(oldFolder(), newFolder());
    ASSERT_EQ(result.outcome, Outcome::copied) << result.error.toStdString();

    EXPECT_EQ(contents(oldFolder()), before);
    auto expected = before;
    expected.erase(QStringLiteral("Other Notes.txt"));
    EXPECT_EQ(contents(newFolder()), expected);
    EXPECT_EQ(dataEntries(), (QStringList{QStringLiteral("Quillfield"), QStringLiteral("Tarnwick")}));
    // The program reads the copies where it now looks.
    ASSERT_EQ(StillImage::storageDirectory(), newFolder());
    const auto restored = StillImage::restore();
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->filename, QStringLiteral("red.png"));
    EXPECT_EQ(restored->frame.size(), QSize(8, 4));
    EXPECT_EQ(StillImage::customPresetNames(),
              (QStringList{QStringLiteral("Act 1"), QStringLiteral("Interval")}));

    // Once only: what the operator does afterwards is never overwritten from the old folder.
    StillImage::remove();
    EXPECT_EQ(ImageStorageMigration::run(oldFolder(), newFolder()).outcome, Outcome::nothingToDo);
    EXPECT_FALSE(StillImage::restore().has_value());
}

TEST_F(ImageStorageMigrationTest, BothFoldersLeaveTheNewOneAsItIs)
{
    makeOldFolder();
    write(newFolder() + QStringLiteral("/Image Presets/Mine.plist"), "kept");
    const auto before = contents(newFolder());

    EXPECT_EQ(ImageStorageMigration::run(oldFolder(), newFolder()).outcome, Outcome::nothingToDo);
    EXPECT_EQ(contents(newFolder()), before);
}

TEST_F(ImageStorageMigrationTest, AFailedCopyChangesNothingAndIsTriedAgain)
{
    makeOldFolder();
    // A preset that cannot be read (its file is gone behind a link): the copy cannot be whole.
    ASSERT_TRUE(QFile::link(data_.filePath(QStringLiteral("gone.plist")),
                            oldFolder() + QStringLiteral("/Image Presets/Broken.plist")));
    const auto before = contents(oldFolder());

    const auto result = ImageStorageMigration::run(oldFolder(), newFolder());
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_TRUE(result.error.contains(QStringLiteral("Broken.plist"))) << result.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(newFolder()));
    EXPECT_EQ(dataEntries(), QStringList{QStringLiteral("Quillfield")});
    EXPECT_EQ(contents(oldFolder()), before);

    // Mended, the next start copies everything.
    QFile::remove(oldFolder() + QStringLiteral("/Image Presets/Broken.plist"));
    EXPECT_EQ(ImageStorageMigration::run(oldFolder(), newFolder()).outcome, Outcome::copied);
    EXPECT_EQ(StillImage::customPresetNames(),
              (QStringList{QStringLiteral("Act 1"), QStringLiteral("Interval")}));
}

// A disk that fills during the copy: the first write is cut short without an error and only the
// next one says why. A file size limit makes that real even for root (SIGXFSZ is ignored meanwhile,
// so the write fails with EFBIG instead of ending the process).
TEST_F(ImageStorageMigrationTest, AWriteTheSystemRefusesIsAFailedCopy)
{
    makeOldFolder();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 100; // each stored picture is a few hundred bytes
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = ImageStorageMigration::run(oldFolder(), newFolder());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_TRUE(result.error.contains(QStringLiteral("SyphonImage.plist"))) << result.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(newFolder()));
    EXPECT_EQ(dataEntries(), QStringList{QStringLiteral("Quillfield")});
}

TEST_F(ImageStorageMigrationTest, LegacyFolderFollowsTheDataHome)
{
    EXPECT_EQ(legacyImageStorageDirectory(), oldFolder());
}

} // namespace
} // namespace tarnwick
