// Typed times of day and speed multipliers: what the operator may type and what it means.
#include "controller/EnteredSpeed.h"
#include "controller/TimeFields.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarnwick {
namespace {

// The hours part takes whatever is left and does not wrap at a day: 32700 is 9 × 3600 + 5 × 60,
// giving 09:05:00, while 360000 / 3600 gives 100 hours.
TEST(TimeFields, FromSecondsWritesTwoDigitParts)
{
    const struct {
        qint64 n;
        TimeFields expected;
    } cases[] = {
        {0, {"00", "00", "00"}},     {32700, {"09", "05", "00"}},   {3607, {"01", "00", "07"}},
        {86399, {"23", "59", "59"}}, {360000, {"100", "00", "00"}}, // wider than two digits is kept whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeFields::fromSeconds(c.n), c.expected) << c.n;
}

// Each part may carry one sign and leading zeros, but the number must be in range and nothing may
// surround it. Blanks are refused, not trimmed. "-0" passes because it equals zero, so +1, -0, 07
// is 3600 + 0 + 7 = 3607.
TEST(TimeFields, ValueAcceptsOnlyStrictInRangeParts)
{
    const struct {
        TimeFields fields;
        std::optional<qint64> expected;
    } cases[] = {
        {{"9", "5", "0"}, 32700},
        {{"+1", "-0", "07"}, 3607},
        {{"23", "59", "59"}, 86399},
        {{"0000000023", "00", "00"}, 82800},
        {{"24", "00", "00"}, std::nullopt},
        {{"12", "60", "00"}, std::nullopt},
        {{"12", "00", "60"}, std::nullopt},
        {{"", "00", "00"}, std::nullopt},
        {{" 9", "00", "00"}, std::nullopt},
        {{"9 ", "00", "00"}, std::nullopt},
        {{"-1", "00", "00"}, std::nullopt},
        {{"+", "00", "00"}, std::nullopt},
        {{"--1", "00", "00"}, std::nullopt},
        {{"1.0", "00", "00"}, std::nullopt},
        {{"\u0661", "00", "00"}, std::nullopt},               // a non-ASCII digit
        {{"18446744073709551617", "00", "00"}, std::nullopt}, // wraps to 1 if overflow is missed
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fields.value(), c.expected) << c.fields.text().toStdString();
}

// The readout's HH:MM:SS, used by the window, the digital feed and the event messages alike.
TEST(TimeFields, TimeTextTruncatesTowardZero)
{
    // The fraction is dropped, not rounded, so 59.999 still reads 00:00:59 and a second shows only
    // once it is reached. NaN reads as midnight.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {50400.0, "14:00:00"}, {36000.999, "10:00:00"},
        {0.4, "00:00:00"},     {0, "00:00:00"},
        {86399.9, "23:59:59"}, {45296.9, "12:34:56"},
        {59.999, "00:00:59"},  {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeFields::timeText(c.seconds), c.text) << c.seconds;
    // For infinity only some text is required; which text is left open.
    EXPECT_FALSE(TimeFields::timeText(std::numeric_limits<double>::infinity()).isEmpty());
}

TEST(EnteredSpeed, ReadsPlainDecimalsWithinRange)
{
    // The cases below hold references to these two locales, so both must outlive the loop.
    const QLocale comma(QLocale::German, QLocale::Germany);
    const QLocale point(QLocale::English, QLocale::UnitedStates);
    // A point is a decimal separator in either locale, a comma only where the locale uses it.
    // Grouping is refused: "1,000" could mean one or a thousand. Surrounding whitespace is
    // trimmed, and a separator needs a digit after it, though not before. The limits 0.01 and 1000
    // are themselves valid, and 1000.0000001 must not be rounded down into range.
    const struct {
        const char* text;
        const QLocale& locale;
        std::optional<double> expected;
    } cases[] = {
        {" 2,5 \n", comma, 2.5},
        {"2.5", comma, 2.5},
        {".5", comma, 0.5},
        {",5", comma, 0.5},
        {"1000", comma, 1000.0},
        {"0.01", comma, 0.01},
        {"1e2", comma, std::nullopt},
        {"-1", comma, std::nullopt},
        {"+1", comma, std::nullopt},
        {"1,000.5", comma, std::nullopt},
        {"", comma, std::nullopt},
        {"   ", comma, std::nullopt},
        {"0.009", comma, std::nullopt},
        {"1000.1", comma, std::nullopt},
        {"1000.0000001", comma, std::nullopt},
        {"5.", comma, std::nullopt},
        {"2 5", comma, std::nullopt},
        {"0x10", comma, std::nullopt},
        {"inf", comma, std::nullopt},
        {"\u0662", comma, std::nullopt}, // a non-ASCII digit
        {"2.5", point, 2.5},
        {"2,5", point, std::nullopt},
        {"1,000", point, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enteredSpeed(QString::fromUtf8(c.text), c.locale), c.expected)
            << '"' << c.text << "\" in " << c.locale.name().toStdString();
}

TEST(EnteredSpeed, AHugePastedTextIsRejectedNotACrash)
{
    EXPECT_EQ(enteredSpeed(QString(1'000'000, u'1'), QLocale::c()), std::nullopt);
    // Length alone is no reason to refuse: these 203 characters are leading zeros before a valid
    // 2.5.
    EXPECT_EQ(enteredSpeed(QString(200, u'0') + "2.5", QLocale::c()), 2.5);
}

} // namespace
} // namespace tarnwick
