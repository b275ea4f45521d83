// The one-time copy from the earlier edition's preferences file, read from real INI files.
#include "preferences/IniPreferencesStore.h"
#include "preferences/LegacyPreferences.h"
#include "preferences/Preferences.h"

#include "TestKeys.h"

#include <tarnwick/BuildSettings.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace tarnwick {
namespace {

// The key that migrate sets to true once it has run; a value there that reads as true stops any
// later copy.
const QString marker = QStringLiteral("didMigrateQuillfieldPreferences");
const QString domain = QStringLiteral("app.tarnwick.Tarnwick");

// An earlier edition's file as that edition wrote it: booleans and numbers as text, a colour
// quoted because it holds commas, and keys that are not the controller's.
const char* const legacyText = R"([General]
faceColor="0.2,0.4,0.6"
oscListenPort=8000
showSecondsHand=false
squareFaceSize=80.5
dismissedMacUpdateRelease=2.0
automaticallyCheckForMacUpdates=false
)";

class Migration : public ::testing::Test {
protected:
    void writeLegacy(const char* text)
    {
        // QFile does not create missing folders, so without this the open below would fail in the
        // empty temporary directory.
        QDir().mkpath(QFileInfo(legacyPath).path());
        QFile file(legacyPath);
        // ASSERT_TRUE returns from the enclosing function on failure, which is why this helper has
        // to return void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Has to stay the first member: the two initialisers below call dir.filePath, and members are
    // built in order of declaration. The directory is removed along with the fixture, so no test
    // sees another's files.
    QTemporaryDir dir;
    QString legacyPath = dir.filePath("Quillfield/Quillfield.conf");
    IniPreferencesStore store{dir.filePath("Tarnwick/Tarnwick.conf")};
};

TEST_F(Migration, CopiesTheListedKeysUnchangedAndSetsTheMarker)
{
    writeLegacy(legacyText);
    // Set before the migration so that the copy meets an existing value: the file holds
    // 0.2,0.4,0.6, and 1,0,0 has to survive.
    store.setValue("faceColor", QStringLiteral("1,0,0"));
    LegacyPreferences::migrate(store, domain, legacyPath);

    const QVariantMap after = store.snapshot();
    // Comparing the whole key set also catches keys that should not come across. The two Mac
    // update keys are in the file but must be missing here.
    EXPECT_EQ(QSet<QString>(after.keyBegin(), after.keyEnd()),
              (QSet<QString>{"faceColor", "oscListenPort", "showSecondsHand", "squareFaceSize", marker}));
    EXPECT_EQ(after.value("faceColor"), QStringLiteral("1,0,0")) << "a value set here is never overwritten";
    EXPECT_EQ(after.value("oscListenPort"), QStringLiteral("8000"));
    EXPECT_EQ(after.value("showSecondsHand"), QStringLiteral("false"));
    EXPECT_EQ(store.readBool(marker), true);

    // The copied texts must also read through typed keys. "false" and "80.5" differ from the
    // defaults true and 100, so a value that was not copied would show.
    const Preferences prefs(store);
    EXPECT_FALSE(prefs.get(testkeys::showSecondsHand));
    EXPECT_EQ(prefs.get(testkeys::squareFaceSize), 80.5);
}

TEST_F(Migration, WithoutALegacyFileSetsTheMarkerAndLaterIgnoresOne)
{
    LegacyPreferences::migrate(store, domain, legacyPath);
    EXPECT_EQ(store.snapshot(), (QVariantMap{{marker, true}}));

    // The file appears only after the first run, so the marker alone keeps its keys out.
    writeLegacy(legacyText);
    LegacyPreferences::migrate(store, domain, legacyPath);
    EXPECT_EQ(store.snapshot(), (QVariantMap{{marker, true}}));
}

TEST_F(Migration, OnlyAMarkerThatReadsAsTrueStopsIt)
{
    writeLegacy(legacyText);
    // Only a bool or the exact text "true" counts as done. The text "yes" and the number 1 do not
    // read as booleans, so the copy still runs for them.
    const struct {
        QVariant marker;
        bool runs;
    } cases[] = {
        {true, false}, {QStringLiteral("true"), false}, // how the INI file gives it back in a later process
        {false, true}, {QStringLiteral("false"), true}, {QStringLiteral("yes"), true}, {1, true},
    };
    for (const auto& c : cases) {
        // A new store for each case, since keys copied in one case would otherwise be found in the
        // next.
        MemoryStore current;
        current.setValue(marker, c.marker);
        current.setValue("oscListenPort", QStringLiteral("7000"));
        LegacyPreferences::migrate(current, domain, legacyPath);
        const QString label = c.marker.toString();
        // Nothing but the copy can put faceColor in this store, so its presence tells whether the
        // migration ran.
        EXPECT_EQ(current.contains("faceColor"), c.runs) << label.toStdString();
        EXPECT_EQ(current.value("oscListenPort"), QStringLiteral("7000")) << label.toStdString();
        // A run replaces the marker with true, even where it held "yes"; a stopped run leaves it
        // reading as before.
        EXPECT_EQ(current.readBool(marker),
                  c.runs ? std::optional(true) : PreferencesStore::asBool(c.marker));
    }
}

TEST_F(Migration, WithoutAnApplicationIdDoesNothing)
{
    writeLegacy(legacyText);
    // Not even the marker is written, so this call does not count as the one-time copy.
    LegacyPreferences::migrate(store, QString(), legacyPath);
    EXPECT_TRUE(store.snapshot().isEmpty());
}

TEST(StorePaths, LiveUnderTheUsersConfigurationFolder)
{
    QTemporaryDir config;
    // qgetenv gives an empty array both for an unset variable and for an empty one, so the
    // difference is recorded here for the restore at the end.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString home = config.path();
    EXPECT_EQ(IniPreferencesStore::defaultPath(), home + "/Tarnwick/Tarnwick.conf");

    // The earlier edition's file, for build settings of each kind, worked out by hand.
    const struct {
        // Relative settings are joined to the configuration folder and cleaned: in the second case
        // "." and the doubled slash go, and "Edition/.." cancels out, leaving Old/Quillfield.conf.
        // An absolute setting is cleaned too but ignores that folder.
        const char* setting;
        QString expected;
    } cases[] = {
        {"Quillfield/Quillfield.conf", home + "/Quillfield/Quillfield.conf"},
        {"./Old//Edition/../Quillfield.conf", home + "/Old/Quillfield.conf"},
        {"/srv/show/../prefs/Quillfield.conf", "/srv/prefs/Quillfield.conf"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(legacyPreferencesPath(QString::fromUtf8(c.setting)), c.expected) << c.setting;
    // This build's setting (the default one unless the builder chose another).
    if (QString::fromUtf8(build::legacyPreferences) == "Quillfield/Quillfield.conf")
        EXPECT_EQ(legacyPreferencesPath(), home + "/Quillfield/Quillfield.conf");
    else
        EXPECT_EQ(legacyPreferencesPath(),
                  legacyPreferencesPath(QString::fromUtf8(build::legacyPreferences)));

    // EXPECT failures do not leave the test, so the variable is put back even after a failed
    // check, and later tests in the process see the old environment.
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace tarnwick
