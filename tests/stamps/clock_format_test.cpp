// The clock's format strings: which ones are taken, and what each field expands to.
#include "stamps/clock_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The expectations are non-fatal because gtest's ASSERT macros need a function returning void.
// Dates are allowed in the check, so span formats pass through here as well as calendar ones.
std::u16string Expand(const char16_t* format, const ClockReading& reading) {
    EXPECT_EQ(CheckClockFormat(format, 64, true), S_OK) << "a format the test expands must be valid";
    char16_t out[kClockTextLimit + 1] = {};
    const std::size_t length = ExpandClockFormat(format, reading, out);
    // The buffer started as zeros, so this compares the returned length with the place of the
    // first zero unit.
    EXPECT_EQ(length, std::u16string(out).size());
    return out;
}

// 2009-07-04 14:05:09.007.
ClockReading Afternoon() { return ReadingOfSystemTime({2009, 7, 6, 4, 14, 5, 9, 7}); }

TEST(ClockFormatTest, EveryFieldExpandsToItsDigits) {
    const struct {
        const char16_t* format;
        const char16_t* expected;
    } cases[] = {
        {u"%Y", u"2009"}, {u"%y", u"09"},
        {u"%m", u"07"},   {u"%d", u"04"},
        {u"%H", u"14"},   {u"%I", u"02"},
        {u"%p", u"PM"},   {u"%M", u"05"},
        {u"%S", u"09"},   {u"%f", u"007"},
        {u"%h", u"14"},   {u"100%%", u"100%"},
        {u"", u""},       {u"Cam 1 %Y-%m-%d %H:%M:%S.%f", u"Cam 1 2009-07-04 14:05:09.007"},
    };
    // The format is narrowed to char for the failure message, which loses nothing as these formats
    // are plain ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.format, Afternoon()), c.expected)
            << std::string(c.format, c.format + std::u16string(c.format).size());
}

TEST(ClockFormatTest, TwelveHourClockRunsFromTwelveAmToElevenPm) {
    const struct {
        // WORD matches the SYSTEMTIME field; a wider type would be a narrowing conversion inside
        // the braces below and would not compile.
        WORD hour;
        const char16_t* expected;
    } cases[] = {{0, u"12 AM 00"},  {1, u"01 AM 01"},  {11, u"11 AM 11"},
                 {12, u"12 PM 12"}, {13, u"01 PM 13"}, {23, u"11 PM 23"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Expand(u"%I %p %H", ReadingOfSystemTime({2020, 1, 3, 1, c.hour, 0, 0, 0})), c.expected);
    }
}

// %h gives the whole hour count and %H the remainder after full days: 123 hours show as 123 and
// 03, since 123 - 5 * 24 = 3.
TEST(ClockFormatTest, SpansCountHoursPastADayAndShowNegativeSpansAsZero) {
    constexpr std::int64_t kHour = 3600 * 1000;
    const struct {
        std::int64_t milliseconds;
        const char16_t* expected;
    } cases[] = {
        {0, u"00:00:00.000 00"},
        {900, u"00:00:00.900 00"},
        {kHour + 2 * 60000 + 3000 + 45, u"01:02:03.045 01"},
        {25 * kHour + 59 * 60000 + 59999, u"25:59:59.999 01"},
        {123 * kHour, u"123:00:00.000 03"},
        {-5000, u"00:00:00.000 00"},
        // The largest stream time: 2^63 - 1 hundreds of nanoseconds.
        {922337203685477, u"256204778:48:05.477 02"},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(u"%h:%M:%S.%f %H", ReadingOfSpan(c.milliseconds)), c.expected);
}

// The dates flag tells a calendar reading from a span: %Y passes with it and is refused without
// it, while time fields pass either way.
TEST(ClockFormatTest, FormatsThatDoNotParseOrCannotBeShownAreRefused) {
    const struct {
        const char16_t* format;
        bool dates;
        HRESULT expected;
    } cases[] = {
        {u"%H:%M:%S", false, S_OK},   {u"%Y", true, S_OK},
        {u"%Y", false, E_INVALIDARG},  // no date in a span
        {u"%d", false, E_INVALIDARG}, {u"%q", true, E_INVALIDARG},
        {u"50%", true, E_INVALIDARG},  // a lone percent sign at the end
        {u"%", true, E_INVALIDARG},   {u"%%", true, S_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckClockFormat(c.format, 64, c.dates), c.expected);
    EXPECT_EQ(CheckClockFormat(nullptr, 64, true), E_INVALIDARG);
    // No terminator within the field.
    const char16_t full[4] = {u'a', u'b', u'c', u'd'};
    EXPECT_EQ(CheckClockFormat(full, 4, true), E_INVALIDARG);
    // The widest expansion must fit a stamp's text: 25 hour counters of 10 digits and 9 more code units do,
    // one more code unit does not.
    std::u16string wide;
    // Each %h takes two units of format but is reckoned at ten of text, so 25 of them and nine
    // digits make 259 units, the most accepted. The format itself has 59 or 60 units, far below
    // the field size of 128, so the refusal comes from the expanded width.
    for (int i = 0; i < 25; ++i) wide += u"%h";
    EXPECT_EQ(CheckClockFormat((wide + u"123456789").c_str(), 128, false), S_OK);
    EXPECT_EQ(CheckClockFormat((wide + u"1234567890").c_str(), 128, false), E_INVALIDARG);
}

}  // namespace
