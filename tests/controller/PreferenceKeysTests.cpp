// The features' preferences as a whole: what a fresh install reads (the stored defaults users and
// files rely on), what the earlier edition's copy takes over, and the destination type's rule.
#include "ControllerTests.h"

#include "preferences/LegacyPreferences.h"

#include <QSet>

namespace tarnwick::controllertest {
namespace {

using Keys = ControllerTest;

// Every key of every feature, by its stored name.
QStringList allKeyNames()
{
    // Returned as a list rather than a set, so a name shared by two keys stays in twice and the
    // size check in MigrationKeys can catch it.
    QStringList names;
    // Each key is taken by its own type, and the fold over the comma operator appends the names
    // one after another.
    const auto add = [&](const auto&... keys) { (names.append(keys.key()), ...); };
    // Kept by hand: a new key belongs here and, unless LegacyPreferences::keys has it too, among
    // the names MigrationKeys takes out; otherwise the two sets there differ.
    add(prefs::faceColor, prefs::panelColor, prefs::tickColor, prefs::handColor, prefs::handStyle,
        prefs::tickStyle, prefs::numeralStyle, prefs::showSecondsHand, prefs::secondsHandMotion,
        prefs::hideSecondsAtHighSpeed, prefs::secondsHandThreshold, prefs::faceShape, prefs::squareFaceSize,
        prefs::squareTickLayout, prefs::squareRoundedCorners, prefs::squareCornerRadius);
    add(prefs::oscReceiveEnabled, prefs::oscSendEnabled, prefs::oscListenPort, prefs::oscDestinationHost,
        prefs::oscDestinationPort, prefs::oscDestinationType, prefs::qlabOSCWorkspace);
    add(prefs::settingsSidebarWidth, prefs::mainWindowGeometry, prefs::recentSettingsFiles);
    add(prefs::faceFeedEnabled, prefs::flipFaceFeed, prefs::digitalFeedEnabled, prefs::flipDigitalFeed,
        prefs::imageFeedEnabled, prefs::flipImageFeed);
    add(prefs::outputWindowVisible, prefs::outputScreen, prefs::outputShowsDigitalReadout,
        prefs::outputShowsStateBadges);
    add(prefs::webViewEnabled, prefs::webViewPort);
    add(prefs::timecodeEnabled, prefs::timecodeRate, prefs::timecodeLevel);
    add(prefs::chaseEnabled, prefs::chaseSource, prefs::chaseFreewheel);
    return names;
}

// The store starts with none of these keys, so what each getter returns is its fallback, not a
// saved choice.
TEST_F(Keys, AFreshInstallReadsTheDefaultsAndWritesNothing)
{
    start(32'400, false);
    const FaceAppearance a = f->appearance.appearance();
    EXPECT_EQ(a.faceColor, "0.95,0.88,0.71");
    EXPECT_EQ(a.panelColor, "");
    EXPECT_EQ(a.hands, HandStyle::classic);
    EXPECT_EQ(a.squareTickLayout, TickLayout::circular);
    EXPECT_EQ(a.secondsHandThreshold, 30);
    EXPECT_EQ(a.faceSize, 100.0);
    EXPECT_EQ(a.squareCornerRadius, 12.0);
    EXPECT_TRUE(a.showSecondsHand);
    EXPECT_FALSE(a.hideSecondsAtHighSpeed || a.squareRoundedCorners);
    EXPECT_EQ(f->osc.listenPort(), "9000");
    EXPECT_EQ(f->osc.destinationPort(), "53000");
    EXPECT_EQ(f->osc.destinationHost(), "127.0.0.1");
    EXPECT_FALSE(f->osc.receiveEnabled() || f->osc.sendEnabled());
    EXPECT_EQ(f->osc.destinationType(), OSCDestinationType::generic);
    EXPECT_EQ(f->sidebar.preferredWidth(), 440.0);
    // Runs over allCases, so a feed added to the enum's cases must be off and unflipped by default
    // as well.
    for (const VideoFeed feed : allCases<VideoFeed>())
        EXPECT_FALSE(f->feeds.enabled(feed) || f->feeds.flipped(feed));
    EXPECT_FALSE(f->output.windowVisible() || f->output.showsDigitalReadout());
    EXPECT_EQ(f->output.screen(), "");
    EXPECT_FALSE(f->web.enabled());
    EXPECT_EQ(f->web.port(), 8080);
    EXPECT_FALSE(f->timecode.enabled());
    EXPECT_EQ(f->timecode.rate(), TimecodeRate::fps25);
    EXPECT_EQ(f->timecode.level(), -18.0);
    // Stays last: it covers the start-up and every getter above, and one that stored its fallback
    // while reading would fail here.
    EXPECT_TRUE(store.snapshot().isEmpty()) << "reading must not write defaults";
}

// The earlier edition had every key but the output window's, the web view's, the timecode's, the
// main window's place and the recent files.
TEST(MigrationKeys, AreExactlyTheFeaturesKeysButTheNewerOnes)
{
    QSet<QString> legacy;
    for (std::string_view key : LegacyPreferences::keys)
        legacy.insert(QString::fromUtf8(key.data(), qsizetype(key.size())));
    const QStringList all = allKeyNames();
    // Starts as the full set and is cut down to what the earlier edition knew.
    QSet<QString> older(all.begin(), all.end());
    for (const QString& newer :
         {prefs::outputWindowVisible.key(), prefs::outputScreen.key(), prefs::outputShowsDigitalReadout.key(),
          prefs::webViewEnabled.key(), prefs::webViewPort.key(), prefs::timecodeEnabled.key(),
          prefs::timecodeRate.key(), prefs::timecodeLevel.key(), prefs::mainWindowGeometry.key(),
          prefs::recentSettingsFiles.key(), prefs::outputShowsStateBadges.key(), prefs::chaseEnabled.key(),
          prefs::chaseSource.key(), prefs::chaseFreewheel.key()})
        older.remove(newer);
    // Fails in both directions: on a feature key that is not migrated, and on a migrated name that
    // no feature uses.
    EXPECT_EQ(legacy, older);
    // 44 names less the 14 removed above. The count also catches a key dropped from both sides at
    // once, which the comparison of sets would let pass.
    EXPECT_EQ(legacy.size(), 30);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size()) << "a name used twice";
}

// A stored type counts only when it matches a known name exactly, case included. Anything else is
// treated as no choice, and the workspace decides: text other than white space means qlab, blank
// or missing means generic. So "Carrier pigeon" with "ws-1" gives qlab, while "qlab (tcp)" with no
// workspace gives generic.
TEST_F(Keys, DestinationTypeFollowsTheChoiceThenTheWorkspace)
{
    const struct {
        // An invalid QVariant, here and in workspace, stands for a key missing from the store.
        QVariant type;
        QVariant workspace;
        OSCDestinationType expected;
    } cases[] = {
        {QVariant(), QStringLiteral(" \t\n "), OSCDestinationType::generic},
        {QVariant(), QStringLiteral(" ws-1 "), OSCDestinationType::qlab},
        {QStringLiteral("Generic OSC (UDP)"), QStringLiteral("ws-1"), OSCDestinationType::generic},
        {QStringLiteral("QLab (TCP)"), QVariant(), OSCDestinationType::qlab},
        {QStringLiteral("qlab (tcp)"), QVariant(), OSCDestinationType::generic},
        {QStringLiteral("Carrier pigeon"), QStringLiteral("ws-1"), OSCDestinationType::qlab},
    };
    // Started once for all rows: the store is changed underneath the running controller, and
    // destinationType() has to follow without a restart.
    start(32'400, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toString().toStdString() + " / " + c.workspace.toString().toStdString());
        // Both keys go first, so no row inherits from the one before. The "ws-1" of the third row,
        // left in place, would turn the fifth row's generic into qlab.
        store.remove(QStringLiteral("oscDestinationType"));
        store.remove(QStringLiteral("qlabOSCWorkspace"));
        if (c.type.isValid()) store.setValue("oscDestinationType", c.type);
        if (c.workspace.isValid()) store.setValue("qlabOSCWorkspace", c.workspace);
        EXPECT_EQ(f->osc.destinationType(), c.expected);
    }
}

} // namespace
} // namespace tarnwick::controllertest
