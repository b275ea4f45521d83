// Settings files from the controller's side: what save refuses, what a file written and read
// back restores, and what loading a document does to the clock, the fields and the preferences.
#include "ControllerTests.h"
#include "TestIds.h"

#include "EventLoop.h"
#include "settings/SettingsDocument.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <limits>

namespace tarnwick::controllertest {
namespace {

using SettingsFiles = ControllerTest;

TEST_F(SettingsFiles, SaveRefusesInvalidTimeControls)
{
    struct Case {
        TimeFields start, stop;
        const char* speed;
        bool timeError, stopError, speedError;
    };
    const Case cases[] = {
        {fields("25", "00", "00"), fields("10", "00", "00"), "1", true, false, false},
        {fields("09", "00", "00"), fields("10", "60", "00"), "1", false, true,
         false}, // even with the stop off
        {fields("09", "00", "00"), fields("10", "00", "00"), "0", false, false, true},
        {fields("", "00", "00"), fields("x", "00", "00"), "fast", true, true, true},
    };
    for (const auto& k : cases) {
        start(32'400);
        f->sidebar.setSelectedTab(SidebarState::Tab::settings);
        c->setStartTime(k.start);
        c->setStopTime(k.stop);
        c->setSpeedText(QString::fromUtf8(k.speed));
        EXPECT_FALSE(f->files.save());
        EXPECT_EQ(f->files.exported(), nullptr);
        EXPECT_EQ(f->sidebar.selectedTab(), SidebarState::Tab::time);
        EXPECT_EQ(c->timeError(), k.timeError);
        EXPECT_EQ(c->stopError(), k.stopError);
        EXPECT_EQ(c->speedError(), k.speedError);
    }
}

// The document carries what the fields hold, not where the running clock stands, and falls back
// for stored colours it cannot read.
TEST_F(SettingsFiles, SavedDocumentTakesTheFieldsAndReadableColours)
{
    start(32'400);
    preferences.set(prefs::faceColor, QStringLiteral("red"));
    preferences.set(prefs::panelColor, QString());
    preferences.set(prefs::tickColor, QStringLiteral("0.5,0.5,1.5"));
    preferences.set(prefs::squareFaceSize, 64);
    c->setStartTime(fields("7", "5", "3"));
    c->setStopTime(fields("08", "00", "00"));
    c->setSpeedText(QStringLiteral(".5"));
    ASSERT_TRUE(f->files.save());
    const SettingsDocument& d = *f->files.exported();
    EXPECT_EQ(d.color, (SettingsDocument::Components{0.95, 0.88, 0.71}));
    EXPECT_EQ(d.panelColor, std::nullopt);
    EXPECT_EQ(d.tickColor, std::nullopt);
    EXPECT_EQ(d.faceSize, 64.0);
    EXPECT_EQ(d.squareFaceSize, std::nullopt);
    EXPECT_TRUE(d.isLive);
    EXPECT_EQ(d.startingTime, 25'503);
    EXPECT_EQ(d.speed, 0.5);
    EXPECT_FALSE(d.stopEnabled);
    EXPECT_EQ(d.stopTime, 28'800);
    ASSERT_TRUE(d.timedOSCMessages);
    EXPECT_TRUE(d.timedOSCMessages->empty());
}

// Preferences can hold appearance numbers a settings file may not (an older edition, a hand
// edit, another writer): the export brings them into the file's ranges, so every saved file loads.
TEST_F(SettingsFiles, EverySavedFileLoadsWhateverThePreferencesHold)
{
    struct Case {
        double faceSize, cornerRadius;
        qint64 threshold;
        double savedSize, savedRadius;
        qint64 savedThreshold;
    };
    const Case cases[] = {
        {120, 60, 5000, 100, 45, 1000},   {10, 0.5, 0, 25, 1, 1}, {-3, -1, -7, 25, 1, 1},
        {62.7, 12.5, 30, 62.7, 12.5, 30}, {25, 45, 1, 25, 45, 1},
    };
    QTemporaryDir dir;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.faceSize << " " << k.cornerRadius << " " << k.threshold);
        start(32'400);
        preferences.set(prefs::squareFaceSize, k.faceSize);
        preferences.set(prefs::squareCornerRadius, k.cornerRadius);
        preferences.set(prefs::secondsHandThreshold, k.threshold);
        ASSERT_TRUE(f->files.save());
        const SettingsDocument& d = *f->files.exported();
        EXPECT_EQ(d.faceSize, k.savedSize);
        EXPECT_EQ(d.squareCornerRadius, k.savedRadius);
        EXPECT_EQ(d.secondsHandThreshold, k.savedThreshold);

        const QString path = dir.filePath(QStringLiteral("show.json"));
        ASSERT_TRUE(f->files.writeExported(path));
        MemoryStore otherStore;
        ClockFeatures other(otherStore, *time);
        EXPECT_TRUE(other.files.loadFile(path)) << other.files.error().value_or(QString()).toStdString();
        EXPECT_EQ(otherStore.value("squareFaceSize").toDouble(), k.savedSize);
    }
}

// Timed messages beyond what a settings file may hold (a file refuses more keys and values than
// three times a 10,000-message show): the save is refused with a message, and the file already at
// the path stays as it was, rather than written and then refused when loaded.
TEST_F(SettingsFiles, SettingsTooLargeToLoadAgainAreNotSaved)
{
    start(32'400);
    SettingsDocument big;
    big.color = {1, 1, 1};
    big.timedOSCMessages.emplace();
    for (int i = 0; i < 40'000; ++i)
        big.timedOSCMessages->push_back({test::uuid(std::uint64_t(i)), i % 86'400, "/go"});
    f->files.load(big);
    ASSERT_EQ(f->timed.messages().size(), 40'000u);
    ASSERT_TRUE(f->files.save());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.json"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    EXPECT_FALSE(f->files.writeExported(path));
    EXPECT_EQ(f->files.error(), QStringLiteral("These settings are too large for a settings file."));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("earlier"));

    // A show of 30,000 messages is within the limits: saved, and it loads again.
    big.timedOSCMessages->resize(30'000);
    f->files.load(big);
    ASSERT_TRUE(f->files.save());
    EXPECT_TRUE(f->files.writeExported(path));
    MemoryStore otherStore;
    ClockFeatures other(otherStore, *time);
    EXPECT_TRUE(other.files.loadFile(path));
    EXPECT_EQ(other.timed.messages().size(), 30'000u);
}

TEST_F(SettingsFiles, AFileWrittenAndLoadedRestoresTheConfiguration)
{
    start(32'400);
    preferences.set(prefs::faceColor, QStringLiteral("0.1,0.2,0.3"));
    preferences.set(prefs::tickColor, QStringLiteral("1,0,0.5"));
    preferences.set(prefs::handColor, QStringLiteral("not a colour"));
    preferences.set(prefs::handStyle, HandStyle::needle);
    preferences.set(prefs::faceShape, FaceShape::square);
    preferences.set(prefs::secondsHandThreshold, 45);
    preferences.set(prefs::squareFaceSize, 80);
    preferences.set(prefs::showSecondsHand, false);
    enableSending();
    addTimed("09", "15", "00", "/cue/12/start");
    addTimed("00", "00", "00", "/device/trigger 1");
    c->setStopTime(fields("10", "30", "00"));
    c->setStopEnabled(true);
    c->setDirection(Direction::reverse);
    c->setStartTime(fields("10", "0", "0"));
    c->setSpeedText(QStringLiteral("2.5"));
    ASSERT_TRUE(f->files.save());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tarnwick Settings.json"));
    ASSERT_TRUE(f->files.writeExported(path));
    {
        // Spaces after the document: the file is read in several pieces and must come out whole.
        QFile padded(path);
        ASSERT_TRUE(padded.open(QIODevice::Append));
        padded.write(QByteArray(200'000, ' '));
    }

    MemoryStore otherStore;
    ClockFeatures features(otherStore, *time);
    const ClockController& other = features.hub;
    Events otherEvents;
    QObject::connect(&other, &ClockController::eventReported,
                     [&](ClockTime::Event e, double s) { otherEvents.emplace_back(e, s); });
    ASSERT_TRUE(features.files.loadFile(path));
    EXPECT_EQ(features.files.error(), std::nullopt);

    for (const char* key :
         {"handStyle", "faceShape", "secondsHandThreshold", "squareFaceSize", "showSecondsHand"})
        EXPECT_EQ(otherStore.value(QString::fromUtf8(key)).toString(),
                  store.value(QString::fromUtf8(key)).toString())
            << key;
    EXPECT_EQ(otherStore.value("faceColor").toString(), "0.1,0.2,0.3");
    EXPECT_EQ(otherStore.value("tickColor").toString(), "1.0,0.0,0.5");
    EXPECT_EQ(otherStore.value("handColor").toString(), ""); // unreadable: left out of the file
    EXPECT_EQ(otherStore.value("panelColor").toString(), "");

    EXPECT_FALSE(other.clock().isLive());
    EXPECT_EQ(other.currentReading().seconds, 36'000);
    EXPECT_EQ(other.clock().direction, Direction::reverse);
    EXPECT_EQ(other.clock().speed, 2.5);
    EXPECT_EQ(other.clock().stopTarget, 37'800.0);
    EXPECT_EQ(other.startTime(), fields("10", "00", "00"));
    EXPECT_EQ(other.speedText(), "2.5");
    EXPECT_TRUE(other.stopEnabled());
    EXPECT_EQ(other.stopTime(), fields("10", "30", "00"));
    EXPECT_EQ(features.timed.messages(), f->timed.messages());
    EXPECT_EQ(otherEvents, (Events{{Event::started, 36'000}}));
}

TEST_F(SettingsFiles, LoadingDocuments)
{
    struct Case {
        const char* name;
        SettingsDocument document;
        bool live;
        double shows;
        TimeFields startFields;
        const char* speedText;
        Events events;
    };
    SettingsDocument playback;
    playback.isLive = false;
    playback.startingTime = 3'600;
    playback.speed = 2;
    SettingsDocument armedLive;
    armedLive.isLive = true;
    armedLive.startingTime = 7'200;
    armedLive.stopEnabled = true;
    armedLive.stopTime = 36'000;
    const Case cases[] = {
        {"playback at 01:00:00",
         playback,
         false,
         3'600,
         fields("01", "00", "00"),
         "2.0",
         {{Event::started, 3'600}}},
        {"live with the stop armed", armedLive, true, 32'400, fields("02", "00", "00"), "1.0", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        start(32'400);
        c->setStartTime(fields("xx", "", ""));
        c->applyTime(); // leaves an error flag that the load clears
        events.clear();
        f->files.load(k.document);
        EXPECT_EQ(c->clock().isLive(), k.live);
        EXPECT_EQ(reading().seconds, k.shows);
        EXPECT_EQ(c->startTime(), k.startFields);
        EXPECT_EQ(c->configuredStart(), k.document.startingTime);
        EXPECT_EQ(c->speedText(), QString::fromUtf8(k.speedText));
        EXPECT_FALSE(c->timeError());
        EXPECT_EQ(c->stopEnabled(), k.document.stopEnabled);
        EXPECT_EQ(c->clock().stopTarget,
                  k.document.stopEnabled ? std::optional<double>(k.document.stopTime) : std::nullopt);
        EXPECT_EQ(events, k.events);
        time->advance(1);
        EXPECT_EQ(reading().seconds, k.shows + k.document.speed);
    }
}

TEST_F(SettingsFiles, AbsentAppearanceKeysTakeTheirDefaults)
{
    start(32'400);
    preferences.set(prefs::secondsHandThreshold, 45);
    preferences.set(prefs::panelColor, QStringLiteral("0.5,0.5,0.5"));
    preferences.set(prefs::squareCornerRadius, 3);
    SettingsDocument d;
    d.squareFaceSize = 80; // the earlier key stands in for the face size
    f->files.load(d);
    EXPECT_EQ(store.value("secondsHandThreshold").toLongLong(), 30);
    EXPECT_EQ(store.value("panelColor").toString(), "");
    EXPECT_EQ(store.value("squareCornerRadius").toDouble(), 12.0);
    EXPECT_EQ(store.value("squareFaceSize").toDouble(), 80.0);
    EXPECT_EQ(store.value("faceColor").toString(), "0.95,0.88,0.71");
}

TEST_F(SettingsFiles, ABadFileChangesNothing)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray content; // empty: no file at all
        std::optional<QString> text;
        const char* path = nullptr; // instead of a file of the case's content
    };
    const Case cases[] = {
        {"not JSON", "{\"version\": 1,",
         QStringLiteral("This file does not contain valid Tarnwick settings.")},
        {"a later version", "{\"version\": 2}",
         QStringLiteral("This settings file uses an unsupported version.")},
        {"a timed message with a bad command",
         R"({"version":1,"color":[1,1,1],"hands":"Classic","ticks":"All","numerals":"Arabic","isLive":false,)"
         R"("startingTime":3600,"speed":1,"direction":"Forward","stopEnabled":false,"stopTime":0,)"
         R"("timedOSCMessages":[{"id":"00000000-0000-4000-8000-000000000000","seconds":5,"command":"cue"}]})",
         QStringLiteral("This file does not contain valid Tarnwick settings.")},
        {"no such file", {}, std::nullopt},
        {"larger than any settings file", QByteArray(qsizetype(SettingsDocument::maxFileSize) + 1, ' '),
         QStringLiteral("This file does not contain valid Tarnwick settings.")},
        {"not a plain file", {}, QStringLiteral("This file does not contain valid Tarnwick settings."),
         "/dev/zero"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        start(32'400);
        enableSending();
        addTimed("09", "15", "00", "/cue/1");
        restart("10", "00", "00", "3");
        tick(1);
        events.clear();
        const QString path = k.path ? QString::fromUtf8(k.path)
                                    : dir.filePath(QString::fromUtf8(k.name) + QStringLiteral(".json"));
        if (!k.content.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.content);
        }
        const QVariantMap prefsBefore = store.snapshot();
        const ClockTime clockBefore = c->clock();
        const auto messagesBefore = f->timed.messages();
        EXPECT_FALSE(f->files.loadFile(path));
        ASSERT_TRUE(f->files.error());
        if (k.text) {
            EXPECT_EQ(*f->files.error(), *k.text);
        }
        EXPECT_EQ(store.snapshot(), prefsBefore);
        EXPECT_EQ(c->clock(), clockBefore);
        EXPECT_EQ(f->timed.messages(), messagesBefore);
        EXPECT_EQ(c->speedText(), "3.0");
        EXPECT_TRUE(events.empty());
        f->files.clearError();
        EXPECT_EQ(f->files.error(), std::nullopt);
        sink.close();
    }
}

// Loading with the decoding on a worker thread: nothing changes until the file's result is back
// on the main thread; files asked for one after another are applied in that order, a bad one
// among them changing nothing, and each says whether it was loaded.
TEST_F(SettingsFiles, FilesLoadedInTheBackgroundApplyInTheOrderAsked)
{
    QTemporaryDir dir;
    start(32'400);
    const auto saveAs = [&](const char* name, const char* hour, const char* speed) {
        restart(hour, "00", "00", speed);
        const QString path = dir.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(f->files.save() && f->files.writeExported(path));
        return path;
    };
    const QString ten = saveAs("ten.json", "10", "2"), eleven = saveAs("eleven.json", "11", "4");
    const QString broken = dir.filePath(QStringLiteral("broken.json"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"version\": 1,");
    }
    restart("09", "00", "00", "3");
    std::vector<std::pair<bool, QString>> done; // loaded, and the speed then in force
    QObject::connect(&f->files, &tarnwick::SettingsFiles::loadDone,
                     [&](bool loaded) { done.emplace_back(loaded, c->speedText()); });
    for (const QString& path : {ten, broken, eleven})
        f->files.beginLoading(path);
    EXPECT_TRUE(f->files.loadPending());
    EXPECT_EQ(c->speedText(), "3.0") << "applied only when its result is back on the main thread";
    ASSERT_TRUE(test::waitUntil([&] { return !f->files.loadPending(); }));
    const std::vector<std::pair<bool, QString>> expected = {{true, "2.0"}, {false, "2.0"}, {true, "4.0"}};
    EXPECT_EQ(done, expected);
    EXPECT_EQ(c->startTime().text(), "11:00:00");
    EXPECT_EQ(f->files.error(), QStringLiteral("This file does not contain valid Tarnwick settings."));
}

} // namespace
} // namespace tarnwick::controllertest

namespace tarnwick::controllertest {
namespace {

// The kept show: written by its worker a moment after a change, not rewritten for a change that
// leaves the show as it was, written at once on the way out, and brought back whole.
TEST_F(SettingsFiles, TheShowIsKeptAfterAChangeAndOnTheWayOutAndComesBack)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("state/Tarnwick/Current Show.json"));
    const auto keptStart = [&]() -> std::optional<qint64> {
        QFile file(kept);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const auto d = SettingsDocument::decode(file.readAll().toStdString());
        if (const auto* doc = std::get_if<SettingsDocument>(&d)) return doc->startingTime;
        return std::nullopt;
    };
    start(32'400);
    f->files.keepShowIn(kept);
    c->setStartTime(TimeFields::fromSeconds(70'200));
    ASSERT_TRUE(test::waitUntil([&] { return keptStart() == 70'200; }));

    // Nothing changed: the file stays as it is.
    const QDateTime written = QFileInfo(kept).lastModified();
    test::spin(20);
    c->noteChange();
    f->files.flushKeptShow();
    test::spin(tarnwick::SettingsFiles::keepDelayMs + 100);
    EXPECT_EQ(QFileInfo(kept).lastModified(), written);

    // A change just before the end is written on the way out, without waiting for the moment.
    c->setStartTime(TimeFields::fromSeconds(3'600));
    f.reset();
    EXPECT_EQ(keptStart(), 3'600);

    // The next start brings it back, with the clock live as at every start.
    start(32'400);
    f->files.keepShowIn(kept);
    EXPECT_TRUE(f->files.restoreKeptShow());
    EXPECT_EQ(c->startTime().text(), QStringLiteral("01:00:00"));
    EXPECT_TRUE(c->clock().isLive());
}

// The chase's three settings travel in a file only when they differ from the defaults, and a file
// without them leaves them as they are.
TEST_F(SettingsFiles, TheChaseSettingsTravelOnlyWhenNotDefault)
{
    start(32'400);
    ASSERT_TRUE(f->files.save());
    EXPECT_EQ(f->files.exported()->encode().find("timecodeChase"), std::string::npos);

    SettingsDocument file;
    file.timecodeChaseSource = "Desk In 1";
    file.timecodeChaseFreewheel = 2.5;
    f->files.load(file);
    EXPECT_EQ(f->chase.source(), QStringLiteral("Desk In 1"));
    EXPECT_EQ(f->chase.freewheel(), 2.5);
    EXPECT_FALSE(f->chase.enabled());
    ASSERT_TRUE(f->files.save());
    const SettingsDocument& saved = *f->files.exported();
    EXPECT_EQ(saved.timecodeChaseSource, "Desk In 1");
    EXPECT_EQ(saved.timecodeChaseFreewheel, 2.5);
    EXPECT_EQ(saved.timecodeChaseEnabled, std::nullopt);

    f->files.load(SettingsDocument{});
    EXPECT_EQ(f->chase.source(), QStringLiteral("Desk In 1")) << "absent: unchanged";
    EXPECT_EQ(f->chase.freewheel(), 2.5);
    // Out of the offered range by hand: the nearest offered; not a number: nothing changes.
    f->chase.setFreewheel(60);
    EXPECT_EQ(f->chase.freewheel(), 10);
    f->chase.setFreewheel(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(f->chase.freewheel(), 10);
}

} // namespace
} // namespace tarnwick::controllertest
