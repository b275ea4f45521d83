// The settings file itself: what a later process reads back, and failed writes.
#include "preferences/IniPreferencesStore.h"
#include "preferences/Preferences.h"
#include "preferences/UtcZone.h"

#include "TestKeys.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "EventLoop.h"

#include <sys/stat.h>

#include <chrono>

namespace tarnwick {
namespace {

// Qt answers from its cache within one process, so what the file really holds is read by a
// second run of this program, pointed at the file by this variable.
constexpr const char* readBackVariable = "TARNWICK_STORE_READ_BACK";

// One line per key: key, the type the file gives back, and the strict typed read.
QString describe(const PreferencesStore& store, const QString& key)
{
    const QVariant raw = store.value(key);
    QString typed = QStringLiteral("none");
    if (const auto b = store.readBool(key))
        typed = *b ? "bool true" : "bool false";
    else if (const auto i = store.readInteger(key))
        typed = "integer " + QString::number(*i);
    else if (const auto r = store.readReal(key))
        typed = "real " + QString::number(*r);
    else if (const auto d = store.readDate(key))
        typed = "date " + d->toString(Qt::ISODateWithMs);
    else if (const auto t = store.readText(key))
        typed = "text " + *t;
    return key + '|' + raw.metaType().name() + '|' + typed;
}

TEST(StoreFileChild, DescribesTheFileItIsPointedAt)
{
    if (!qEnvironmentVariableIsSet(readBackVariable))
        GTEST_SKIP() << "runs only as the second process of StoreFile.ValuesSurviveIntoAnotherProcess";
    IniPreferencesStore store(qEnvironmentVariable(readBackVariable));
    for (const QString& key : store.snapshot().keys())
        printf("%s\n", qPrintable(describe(store, key)));
}

TEST(StoreFile, ValuesSurviveIntoAnotherProcess)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tarnwick/Tarnwick.conf");
    const QDateTime checked(QDate(2026, 12, 16), QTime(8, 30, 15, 250), utcZone());
    {
        // Every change straight to the disk, however close together.
        IniPreferencesStore store(path, std::chrono::milliseconds(0));
        Preferences prefs(store);
        EXPECT_TRUE(prefs.set(testkeys::showSecondsHand, false));
        EXPECT_TRUE(prefs.set(testkeys::faceFeedEnabled, true));
        EXPECT_TRUE(prefs.set(testkeys::secondsHandThreshold, -45));
        EXPECT_TRUE(prefs.set(testkeys::squareFaceSize, 62.5));
        EXPECT_TRUE(prefs.set(testkeys::settingsSidebarWidth, 1e20));
        EXPECT_TRUE(prefs.set(testkeys::faceColor, "0.1,0.2,0.3"));
        EXPECT_TRUE(prefs.set(testkeys::oscListenPort, "8000"));
        EXPECT_TRUE(prefs.set(testkeys::qlabOSCWorkspace, " ws; 1 "));
        EXPECT_TRUE(prefs.set(testkeys::handStyle, HandShape::modern));
        store.setValue("lastMacUpdateCheck", checked);
        EXPECT_TRUE(store.lastWriteOk());
        // Written at once: no save step and no destructor is needed for the file to hold it.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(readBackVariable, path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=StoreFileChild.*", "--gtest_brief=1"});
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

        QMap<QString, QString> seen;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.count('|') == 2)
                seen.insert(QString::fromUtf8(line.left(line.indexOf('|'))), QString::fromUtf8(line));
        const QMap<QString, QString> expected{
            {"showSecondsHand", "showSecondsHand|QString|bool false"},
            {"syphonEnabled", "syphonEnabled|QString|bool true"},
            {"secondsHandThreshold", "secondsHandThreshold|QString|integer -45"},
            {"squareFaceSize", "squareFaceSize|QString|real 62.5"},
            {"settingsSidebarWidth", "settingsSidebarWidth|QString|real 1e+20"},
            {"faceColor", "faceColor|QString|text 0.1,0.2,0.3"},
            {"oscListenPort", "oscListenPort|QString|integer 8000"},
            {"qlabOSCWorkspace", "qlabOSCWorkspace|QString|text  ws; 1 "},
            {"handStyle", "handStyle|QString|text Modern"},
            {"lastMacUpdateCheck", "lastMacUpdateCheck|QDateTime|date 2026-12-16T08:30:15.250Z"},
        };
        EXPECT_EQ(seen, expected);
    }
    // And through the typed reads a fresh store gives what was written.
    IniPreferencesStore again(path);
    const Preferences prefs(again);
    EXPECT_EQ(prefs.get(testkeys::faceColor), "0.1,0.2,0.3");
}

TEST(StoreFile, AFailedWriteIsReportedAndGoesOutWithTheNextGoodOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tarnwick.conf");
    // A folder where the file should be: the write cannot replace it (root or not).
    ASSERT_TRUE(QDir().mkpath(path));
    IniPreferencesStore store(path);
    Preferences prefs(store);
    EXPECT_FALSE(prefs.set(testkeys::oscListenPort, "8000"));
    EXPECT_FALSE(store.lastWriteOk());

    EXPECT_FALSE(prefs.set(testkeys::faceFeedEnabled, true)) << "still failing";

    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_TRUE(prefs.set(testkeys::oscDestinationPort, "53001"));
    EXPECT_TRUE(store.lastWriteOk());
    // The file's own text, since this process's settings cache would hide a lost write.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const char* line : {"oscListenPort=8000", "syphonEnabled=true", "oscDestinationPort=53001"})
        EXPECT_TRUE(text.contains(line)) << line << " missing from\n" << text.toStdString();
}

QByteArray onDisk(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is written by replacing it: a new inode is a new write.
ino_t writtenAs(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A change after a quiet spell is on the disk before the call returns; the changes that follow it
// within the window are in effect at once and reach the disk together when the window ends (or
// when the store goes), so a flood of changes costs one write a window, not one each.
TEST(StoreFile, ABurstOfChangesIsWrittenOnceAtTheEndOfItsWindow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tarnwick.conf");
    {
        IniPreferencesStore store(path, std::chrono::hours(1));
        Preferences prefs(store);
        EXPECT_TRUE(prefs.set(testkeys::faceColor, "0.1,0.2,0.3"));
        EXPECT_TRUE(onDisk(path).contains("faceColor=\"0.1,0.2,0.3\"")) << onDisk(path).toStdString();
        EXPECT_FALSE(store.hasPendingWrite());
        const ino_t first = writtenAs(path);

        EXPECT_TRUE(prefs.set(testkeys::faceColor, "1,0,0"));
        EXPECT_TRUE(prefs.set(testkeys::oscListenPort, "8000"));
        EXPECT_EQ(prefs.get(testkeys::faceColor), "1,0,0");
        EXPECT_EQ(prefs.get(testkeys::oscListenPort), "8000");
        EXPECT_TRUE(store.hasPendingWrite());
        test::spin(50); // nothing in the event loop writes them early (QSettings would, by itself)
        EXPECT_EQ(writtenAs(path), first);
        EXPECT_FALSE(onDisk(path).contains("8000"));
    }
    const QByteArray text = onDisk(path);
    EXPECT_TRUE(text.contains("faceColor=\"1,0,0\"") && text.contains("oscListenPort=8000"))
        << text.toStdString();

    // And without the store going: the window's end writes them.
    IniPreferencesStore store(path, std::chrono::milliseconds(50));
    Preferences prefs(store);
    EXPECT_TRUE(prefs.set(testkeys::oscListenPort, "9001"));
    EXPECT_TRUE(prefs.set(testkeys::oscListenPort, "9002"));
    ASSERT_TRUE(test::waitUntil([&] { return !store.hasPendingWrite(); }));
    EXPECT_TRUE(onDisk(path).contains("oscListenPort=9002")) << onDisk(path).toStdString();
    EXPECT_TRUE(store.lastWriteOk());
}

TEST(StoreFile, AValueWrittenAgainUnchangedLeavesTheFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tarnwick.conf");
    IniPreferencesStore store(path, std::chrono::milliseconds(0));
    Preferences prefs(store);
    EXPECT_TRUE(prefs.set(testkeys::faceColor, "1,0.4,0.2"));
    EXPECT_TRUE(prefs.set(testkeys::showSecondsHand, false));
    const ino_t written = writtenAs(path);
    ASSERT_NE(written, ino_t(0));
    EXPECT_TRUE(prefs.set(testkeys::faceColor, "1,0.4,0.2"));
    EXPECT_TRUE(prefs.set(testkeys::showSecondsHand, false));
    EXPECT_EQ(writtenAs(path), written);
    // A changed value is written.
    EXPECT_TRUE(prefs.set(testkeys::faceColor, "1,0.4,0.25"));
    EXPECT_NE(writtenAs(path), written);
    EXPECT_TRUE(onDisk(path).contains("faceColor=\"1,0.4,0.25\""));
}

} // namespace
} // namespace tarnwick
