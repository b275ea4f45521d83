// Strict typed reads, the preference table's defaults and the derived destination type.
#include "preferences/Preferences.h"
#include "preferences/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <limits>

namespace tarnwick {

// A stand-in with the shape of the face's hand style; the store knows only raw texts.
enum class HandShape { classic, modern, skeleton };
// Ties each value to the exact text kept in the store, for setEnumeration and enumeration to use.
// The specialisation has to stand in the namespace of the template and before its first use, which
// is why it comes ahead of the unnamed namespace.
template <> struct EnumCases<HandShape> {
    static constexpr std::array<std::pair<HandShape, std::string_view>, 3> list{{
        {HandShape::classic, "Classic"},
        {HandShape::modern, "Modern"},
        {HandShape::skeleton, "Skeleton"},
    }};
};

namespace {

// A result of nullopt means "not a boolean", which is different from false: Preferences then falls
// back to the default of the key. Case, spaces and numbers are not forgiven, so neither the text
// "1" nor the integer 1 counts as true.
TEST(StoreReads, BooleansAcceptOnlyBoolValuesAndExactTexts)
{
    const struct {
        QVariant stored;
        std::optional<bool> expected;
    } cases[] = {
        {true, true},
        {false, false},
        {QStringLiteral("true"), true},
        {QStringLiteral("false"), false},
        {QStringLiteral("True"), std::nullopt},
        {QStringLiteral(" true"), std::nullopt},
        {QStringLiteral("1"), std::nullopt},
        {QStringLiteral("yes"), std::nullopt},
        {1, std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreferencesStore::asBool(c.stored), c.expected) << c.stored.toString().toStdString();
}

// Text may have one sign and leading zeros, but otherwise only ASCII digits. A double is refused
// even when it is whole, such as 30.0, and so is a boolean, although QVariant could convert both.
TEST(StoreReads, IntegersAcceptIntegralValuesAndSignedDecimalText)
{
    // Both ends of the range must read, and one step beyond either must give nullopt instead of
    // wrapping. The unsigned case adds 1 after the cast to quint64, since max + 1 in qint64 would
    // overflow.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    const struct {
        QVariant stored;
        std::optional<qint64> expected;
    } cases[] = {
        {30, 30},
        {QVariant::fromValue(qint64(-5)), -5},
        {QVariant::fromValue(quint64(max)), max},
        {QVariant::fromValue(quint64(max) + 1), std::nullopt},
        {QStringLiteral("30"), 30},
        {QStringLiteral("+7"), 7},
        {QStringLiteral("-0"), 0},
        {QStringLiteral("007"), 7},
        {QStringLiteral("9223372036854775807"), max},
        {QStringLiteral("-9223372036854775808"), min},
        {QStringLiteral("9223372036854775808"), std::nullopt},
        {QStringLiteral("-9223372036854775809"), std::nullopt},
        {QStringLiteral("30.0"), std::nullopt},
        {QStringLiteral(" 30"), std::nullopt},
        {QStringLiteral("30 "), std::nullopt},
        {QStringLiteral("+-3"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("0x1F"), std::nullopt},
        {QStringLiteral("\u0663"), std::nullopt}, // an Arabic-Indic digit is not ASCII
        {30.0, std::nullopt},
        {true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreferencesStore::asInteger(c.stored), c.expected) << c.stored.toString().toStdString();
}

// Integers widen, so 440 reads as 440.0, but booleans do not. Digits may be missing on one side of
// the point, not on both. A comma is refused both as a decimal mark and as a group mark, so the
// result does not hang on a locale. The text "1e400" is well formed but too large for a double,
// and is refused like the infinity and NaN values.
TEST(StoreReads, RealsAcceptNumbersAndWholeFiniteDecimalText)
{
    const struct {
        QVariant stored;
        std::optional<double> expected;
    } cases[] = {
        {100.0, 100.0},
        {440, 440.0},
        {QStringLiteral("12.5"), 12.5},
        {QStringLiteral("-3"), -3.0},
        {QStringLiteral(".5"), 0.5},
        {QStringLiteral("5."), 5.0},
        {QStringLiteral("1e+20"), 1e20}, // how Qt writes a large double
        {QStringLiteral("2.5E-3"), 0.0025},
        {QStringLiteral("12,5"), std::nullopt},
        {QStringLiteral("1,000"), std::nullopt},
        {QStringLiteral(" 12"), std::nullopt},
        {QStringLiteral("12px"), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral("1e"), std::nullopt},
        {QStringLiteral("nan"), std::nullopt},
        {QStringLiteral("inf"), std::nullopt},
        {QStringLiteral("1e400"), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreferencesStore::asReal(c.stored), c.expected) << c.stored.toString().toStdString();
}

TEST(StoreReads, TextAndDateAcceptOnlyTheirOwnTypes)
{
    EXPECT_EQ(PreferencesStore::asText(QStringLiteral("9000")), QStringLiteral("9000"));
    // An empty string is still text and is kept apart from "no text", which would bring in the
    // default.
    EXPECT_EQ(PreferencesStore::asText(QString()), QString());
    EXPECT_EQ(PreferencesStore::asText(9000), std::nullopt);
    // QSettings splits an unquoted INI value at its commas and returns a list. A colour written
    // without quotes arrives in this form, and is refused, not joined together again.
    EXPECT_EQ(PreferencesStore::asText(QStringList{"0.1", "0.2", "0.3"}), std::nullopt);

    const QDateTime when(QDate(2026, 12, 16), QTime(8, 30), Qt::UTC);
    EXPECT_EQ(PreferencesStore::asDate(when), when);
    // An invalid QDateTime counts as no date. The ISO text on the next line is refused too,
    // because asDate does not parse strings.
    EXPECT_EQ(PreferencesStore::asDate(QDateTime()), std::nullopt);
    EXPECT_EQ(PreferencesStore::asDate(when.toString(Qt::ISODate)), std::nullopt);
}

TEST(Preferences, FreshInstallReadsTheDefaults)
{
    MemoryStore store;
    const Preferences prefs(store);
    EXPECT_EQ(prefs.text(Pref::faceColor), "0.95,0.88,0.71");
    EXPECT_EQ(prefs.text(Pref::oscListenPort), "9000");
    EXPECT_EQ(prefs.text(Pref::oscDestinationPort), "53000");
    EXPECT_EQ(prefs.text(Pref::oscDestinationHost), "127.0.0.1");
    EXPECT_EQ(prefs.text(Pref::panelColor), "");
    EXPECT_EQ(prefs.text(Pref::squareTickLayout), "Circular");
    EXPECT_EQ(prefs.integer(Pref::secondsHandThreshold), 30);
    EXPECT_EQ(prefs.real(Pref::squareFaceSize), 100.0);
    EXPECT_EQ(prefs.real(Pref::squareCornerRadius), 12.0);
    EXPECT_EQ(prefs.real(Pref::settingsSidebarWidth), 440.0);
    EXPECT_EQ(prefs.enumeration<HandShape>(Pref::handStyle), HandShape::classic);
    // Walks the whole table, so a boolean preference added later is checked as well: it must
    // default to false unless this condition names it.
    for (const PrefSpec& entry : preferenceTable) {
        if (entry.kind == PrefKind::boolean) {
            EXPECT_EQ(prefs.boolean(entry.pref), entry.pref == Pref::showSecondsHand) << entry.key;
        }
    }
    EXPECT_EQ(prefs.oscDestinationType(), OSCDestinationType::generic);
    // Defaults are worked out on each read and stay out of the store, so a key is present there
    // only after something has set it.
    EXPECT_TRUE(store.snapshot().isEmpty()) << "reading must not write defaults";
}

// Each stored value is of the wrong kind or spelling for its key, and the read gives the default
// as if the key were absent. The port shows that this depends on the type and not just on the
// content: the integer 9001 is not text, so the read gives "9000".
TEST(Preferences, ValuesThatDoNotReadAsTheirKindGiveTheDefault)
{
    MemoryStore store;
    store.setValue("handStyle", QStringLiteral("classic")); // case matters
    store.setValue("showSecondsHand", QStringLiteral("no"));
    store.setValue("secondsHandThreshold", QStringLiteral("30.5"));
    store.setValue("squareFaceSize", QStringLiteral("big"));
    store.setValue("oscListenPort", 9001); // ports are kept as typed text
    const Preferences prefs(store);
    EXPECT_EQ(prefs.enumeration<HandShape>(Pref::handStyle), HandShape::classic);
    EXPECT_TRUE(prefs.boolean(Pref::showSecondsHand));
    EXPECT_EQ(prefs.integer(Pref::secondsHandThreshold), 30);
    EXPECT_EQ(prefs.real(Pref::squareFaceSize), 100.0);
    EXPECT_EQ(prefs.text(Pref::oscListenPort), "9000");
}

TEST(Preferences, WrittenValuesReadBackTyped)
{
    MemoryStore store;
    Preferences prefs(store);
    EXPECT_TRUE(prefs.setEnumeration(Pref::handStyle, HandShape::skeleton));
    EXPECT_TRUE(prefs.setBoolean(Pref::showSecondsHand, false));
    EXPECT_TRUE(prefs.setInteger(Pref::secondsHandThreshold, 120));
    EXPECT_TRUE(prefs.setReal(Pref::squareFaceSize, 62.5));
    EXPECT_TRUE(prefs.setText(Pref::oscListenPort, "8000"));
    // The store holds the text listed in EnumCases, not the number of the enum value. Reading
    // looks that text up again, so changing a listed text would make values already saved fall
    // back to the default.
    EXPECT_EQ(store.value("handStyle"), QStringLiteral("Skeleton"));
    EXPECT_EQ(prefs.enumeration<HandShape>(Pref::handStyle), HandShape::skeleton);
    EXPECT_FALSE(prefs.boolean(Pref::showSecondsHand));
    EXPECT_EQ(prefs.integer(Pref::secondsHandThreshold), 120);
    EXPECT_EQ(prefs.real(Pref::squareFaceSize), 62.5);
    EXPECT_EQ(prefs.text(Pref::oscListenPort), "8000");
}

// A stored type decides when it matches a known label exactly. Otherwise the workspace does:
// anything left after trimming means QLab, nothing means generic. So "Carrier pigeon" with "ws-1"
// gives qlab through the workspace, while "qlab (tcp)" fails on its case and, with no workspace,
// gives generic.
TEST(Preferences, DestinationTypeFollowsTheChoiceThenTheWorkspace)
{
    const struct {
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
    for (const auto& c : cases) {
        MemoryStore store;
        // An invalid QVariant in the table stands for a key that was never set, so nothing is
        // stored for it. Each case has a new store, so no choice carries over from the case
        // before.
        if (c.type.isValid()) store.setValue("oscDestinationType", c.type);
        if (c.workspace.isValid()) store.setValue("qlabOSCWorkspace", c.workspace);
        EXPECT_EQ(Preferences(store).oscDestinationType(), c.expected)
            << c.type.toString().toStdString() << " / " << c.workspace.toString().toStdString();
    }
}

} // namespace
} // namespace tarnwick
