// Strict typed reads, and typed keys: their defaults, their stored forms, their changes.
#include "preferences/Preferences.h"
#include "preferences/PreferencesStore.h"
#include "preferences/UtcZone.h"

#include "TestKeys.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <limits>

namespace tarnwick {

namespace {

// Strict on purpose of the typed reads: an empty optional means the value is not of that kind, and
// Preferences then answers with the key's default.
TEST(StoreReads, BooleansAcceptOnlyBoolValuesAndExactTexts)
{
    // Case, surrounding space and number forms are not forgiven, so "True", " true" and 1 read as
    // nothing rather than as true.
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

TEST(StoreReads, IntegersAcceptIntegralValuesAndSignedDecimalText)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    // Both ends of the signed 64-bit range are tried with their neighbours. quint64(max) + 1 is
    // 9223372036854775808, which fits the unsigned type but not the result, so it must be refused
    // and not wrap to a negative number. As text, one optional sign and leading zeros are fine,
    // but "30.0" is not, even though its value is whole.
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

TEST(StoreReads, RealsAcceptNumbersAndWholeFiniteDecimalText)
{
    // The whole text has to be a number, so "12px" fails instead of giving 12. A comma is refused
    // both as a decimal mark and as a thousands separator. "1e400" is well formed but beyond the
    // largest finite double, about 1.8e308, so it is refused like a stored infinity.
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
    // Exact comparison works here because a text and the literal beside it round to the same
    // nearest double, as with "2.5E-3" and 0.0025.
    for (const auto& c : cases)
        EXPECT_EQ(PreferencesStore::asReal(c.stored), c.expected) << c.stored.toString().toStdString();
}

TEST(StoreReads, TextAndDateAcceptOnlyTheirOwnTypes)
{
    EXPECT_EQ(PreferencesStore::asText(QStringLiteral("9000")), QStringLiteral("9000"));
    // A null QString is still of text type, so it reads as a text and not as a missing value.
    EXPECT_EQ(PreferencesStore::asText(QString()), QString());
    // A number is not turned into text, which is why a port stored as a number falls back to its
    // default in a later test.
    EXPECT_EQ(PreferencesStore::asText(9000), std::nullopt);
    // QSettings gives an unquoted INI value with commas back as a string list, so a colour written
    // without quotes would arrive in this form.
    EXPECT_EQ(PreferencesStore::asText(QStringList{"0.1", "0.2", "0.3"}), std::nullopt);

    // Built in UTC so that the moment does not depend on the time zone of the machine running the
    // test.
    const QDateTime when(QDate(2026, 12, 16), QTime(8, 30), utcZone());
    EXPECT_EQ(PreferencesStore::asDate(when), when);
    // An invalid date has the right type but holds no moment, so it is refused.
    EXPECT_EQ(PreferencesStore::asDate(QDateTime()), std::nullopt);
    // Dates are not parsed from text, not even from the ISO form Qt itself writes.
    EXPECT_EQ(PreferencesStore::asDate(when.toString(Qt::ISODate)), std::nullopt);
}

TEST(Preferences, NothingStoredReadsAsEachKeysDefault)
{
    MemoryStore store;
    const Preferences prefs(store);
    EXPECT_EQ(prefs.get(testkeys::faceColor), "0.95,0.88,0.71");
    EXPECT_EQ(prefs.get(testkeys::secondsHandThreshold), 30);
    EXPECT_EQ(prefs.get(testkeys::squareFaceSize), 100.0);
    EXPECT_TRUE(prefs.get(testkeys::showSecondsHand));
    EXPECT_FALSE(prefs.get(testkeys::faceFeedEnabled));
    EXPECT_EQ(prefs.get(testkeys::handStyle), HandShape::classic);
    // This key is built in place because QDateTime cannot be a compile-time constant like the keys
    // in TestKeys.h. Its default is an invalid date, and two of those compare equal.
    EXPECT_EQ(prefs.get(PrefKey<QDateTime>{u"lastMacUpdateCheck", QDateTime()}), QDateTime());
    // get gives the same answer for a missing key and for a stored default, so isStored is what
    // tells them apart.
    EXPECT_FALSE(prefs.isStored(testkeys::faceColor));
    EXPECT_TRUE(store.snapshot().isEmpty()) << "reading must not write defaults";
}

TEST(Preferences, ValuesThatDoNotReadAsTheirKindGiveTheDefault)
{
    MemoryStore store;
    store.setValue("handStyle", QStringLiteral("classic")); // case matters
    // "no" must not read as false: the default is true, so the check below would notice.
    store.setValue("showSecondsHand", QStringLiteral("no"));
    store.setValue("secondsHandThreshold", QStringLiteral("30.5"));
    store.setValue("squareFaceSize", QStringLiteral("big"));
    store.setValue("oscListenPort", 9001); // ports are kept as typed text
    const Preferences prefs(store);
    EXPECT_EQ(prefs.get(testkeys::handStyle), HandShape::classic);
    EXPECT_TRUE(prefs.get(testkeys::showSecondsHand));
    EXPECT_EQ(prefs.get(testkeys::secondsHandThreshold), 30);
    EXPECT_EQ(prefs.get(testkeys::squareFaceSize), 100.0);
    // The stored 9001 is neither converted nor reported; the caller gets the default "9000".
    EXPECT_EQ(prefs.get(testkeys::oscListenPort), "9000");
}

TEST(Preferences, WrittenValuesReadBackTypedAndAChangeWritesOnlyWhatDiffers)
{
    MemoryStore store;
    Preferences prefs(store);
    // The values written here differ from their keys' defaults, for example 120 against 30, so a
    // read that fell back to the default could not pass for a successful write.
    EXPECT_TRUE(prefs.set(testkeys::handStyle, HandShape::skeleton));
    EXPECT_TRUE(prefs.set(testkeys::showSecondsHand, false));
    EXPECT_TRUE(prefs.set(testkeys::secondsHandThreshold, 120));
    EXPECT_TRUE(prefs.set(testkeys::squareFaceSize, 62.5));
    EXPECT_TRUE(prefs.set(testkeys::oscListenPort, QStringLiteral("8000")));
    EXPECT_EQ(store.value("handStyle"), QStringLiteral("Skeleton")); // an enumeration as its raw text
    EXPECT_EQ(prefs.get(testkeys::handStyle), HandShape::skeleton);
    EXPECT_FALSE(prefs.get(testkeys::showSecondsHand));
    EXPECT_EQ(prefs.get(testkeys::secondsHandThreshold), 120);
    EXPECT_EQ(prefs.get(testkeys::squareFaceSize), 62.5);
    EXPECT_EQ(prefs.get(testkeys::oscListenPort), "8000");

    // A value the key already reads as is no change, stored or by default.
    EXPECT_FALSE(prefs.change(testkeys::squareFaceSize, 62.5));
    // Nothing is stored under this key, but its default already equals the new value, so change
    // returns false and leaves the key unstored. The default can therefore still take effect
    // later.
    EXPECT_FALSE(prefs.change(testkeys::faceColor, QStringLiteral("0.95,0.88,0.71")));
    EXPECT_FALSE(prefs.isStored(testkeys::faceColor));
    // The key now reads as 62.5, so 80 is a real difference and is written. The int is converted
    // to the key's double type.
    EXPECT_TRUE(prefs.change(testkeys::squareFaceSize, 80));
    EXPECT_EQ(store.value("squareFaceSize").toDouble(), 80.0);
}

} // namespace
} // namespace tarnwick
