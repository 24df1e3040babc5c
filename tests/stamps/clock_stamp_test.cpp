// The clock: elapsed-time counter with labels, date and time forms. The tick count and local time are steered
// through the host platform's hooks, so most cases run in the host build only.
#include "stamps/clock_stamp.h"

#include "support/clock_source_record.h"
#include "support/drawing_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class ClockStampTest : public DrawingTest {
protected:
    // Draws one frame and gives the text the clock drew.
    // Draws one frame as the pass does (told of the frame, asked for its bounds, drawn) and gives the text drawn.
    std::u16string Shown(ClockStamp& clock, const FrameContext& context = FrameContext{}) {
        ArgbFrame frame(64, 64);
        // The frame is reported before anything asks whether the clock shows, so a stream time is
        // taken in even while the clock is disabled.
        clock.ObserveFrame(context);
        PixelRect bounds;
        // The bounds are asked for and then ignored: the call is here to keep the order of a real
        // pass, where it comes before drawing.
        if (clock.ShowsOnThisFrame()) clock.FrameBounds(frame.Width(), frame.Height(), &bounds);
        clock.DrawWithBlink(frame.Width(), frame.Height(), frame.Surface());
        char16_t buffer[kStampTextCapacity] = {};
        // The count leaves out the terminator, so one unit of the buffer is held back for it.
        const ULONG count = kStampTextCapacity - 1;
        EXPECT_EQ(clock.GetText(buffer, &count), S_OK);
        return buffer;
    }
};

TEST_F(ClockStampTest, NewClockIsDisabledEmptyAndWhite) {
    ClockStamp clock;
    EXPECT_FALSE(clock.IsEnabled());
    // The filler shows that GetText really writes: with a count of 0 it must still put a
    // terminator in the first unit.
    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    const ULONG count = 0;
    EXPECT_EQ(clock.GetText(buffer, &count), S_OK);
    EXPECT_EQ(buffer[0], u'\0');
    StampFontInfo info = {};
    EXPECT_EQ(clock.GetFont(&info), S_OK);
    EXPECT_EQ(info.colour, 0xFFFFFFFFu);
    EXPECT_EQ(info.size, 16.0f);
}

#if !defined(_WIN32)
using host_platform::SetTickCount;

// Milliseconds in the tick count's own unsigned 32-bit type. Even 1193 * kHour, 4,294,800,000,
// still fits below 2^32.
constexpr DWORD kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute;

// Enabling at tick 5000 instead of 0 makes a counter that showed the raw tick count fail at once,
// with 00:00:05. Minutes and seconds carry at 60, but hours have no upper carry and grow to a
// third digit.
TEST_F(ClockStampTest, CounterShowsTimeSinceEnablingAndCarriesIntoHours) {
    ClockStamp clock;
    SetTickCount(5000);
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    EXPECT_EQ(Shown(clock), u"00:00:00");
    SetTickCount(5000 + 59 * kMinute + 59 * kSecond);
    EXPECT_EQ(Shown(clock), u"00:59:59");
    SetTickCount(5000 + kHour);
    EXPECT_EQ(Shown(clock), u"01:00:00");
    SetTickCount(5000 + kHour + 2 * kMinute + 3 * kSecond);
    EXPECT_EQ(Shown(clock), u"01:02:03");
    SetTickCount(5000 + 123 * kHour);
    EXPECT_EQ(Shown(clock), u"123:00:00");
}

TEST_F(ClockStampTest, CounterIsRebuiltAtMostOnceASecond) {
    ClockStamp clock;
    SetTickCount(0);  // a tick count of 0 still updates the first frame
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    SetTickCount(1500);
    EXPECT_EQ(Shown(clock), u"00:00:01");
    // The counter stands at 2.4 s here, yet the text keeps 00:00:01 because the last rebuild was
    // at 1500. At 2500 exactly 1000 ms have gone by, which is enough for a rebuild.
    SetTickCount(2400);
    EXPECT_EQ(Shown(clock), u"00:00:01");  // 900 ms after the last update
    SetTickCount(2500);
    EXPECT_EQ(Shown(clock), u"00:00:02");
}

// Elapsed time is the unsigned difference of two tick counts, so it holds when the count passes
// zero: 0x00001000 - 0xFFFFF000 gives 0x2000, 8192 ms, shown as 8 seconds.
TEST_F(ClockStampTest, CounterStaysRightAcrossTheWrapOfTheTickCount) {
    ClockStamp clock;
    SetTickCount(0xFFFFF000u);
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    EXPECT_EQ(Shown(clock), u"00:00:00");
    SetTickCount(0xFFFFFF00u);
    EXPECT_EQ(Shown(clock), u"00:00:03");
    // The true elapsed time is 0x1100, 4352 ms, which would read 00:00:04. The text stays at 3
    // because the once-a-second hold must also be measured across the wrap.
    SetTickCount(0x00000100u);  // 512 ms after the last update, across the wrap
    EXPECT_EQ(Shown(clock), u"00:00:03");
    SetTickCount(0x00001000u);
    EXPECT_EQ(Shown(clock), u"00:00:08");
    // The longest elapsed time the 32-bit count can tell: 1193 hours, the widest counter.
    SetTickCount(0xFFFFEFFFu);
    EXPECT_EQ(Shown(clock), u"1193:02:47");
}

TEST_F(ClockStampTest, EnablingRestartsTheCounterAndSetModeDoesNot) {
    ClockStamp clock;
    SetTickCount(10 * kSecond);
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    SetTickCount(20 * kSecond);
    EXPECT_EQ(Shown(clock), u"00:00:10");
    clock.SetMode(ClockStamp::kTimeOfDay);
    // This draw matters though its result is dropped: it puts the time of day in the text, which
    // the counter must then replace. The start tick stays at 10 s, so the counter reads 15 at 25
    // s.
    Shown(clock);
    clock.SetMode(ClockStamp::kElapsed);
    SetTickCount(25 * kSecond);
    EXPECT_EQ(Shown(clock), u"00:00:15");
    clock.SetEnabledMode(true, ClockStamp::kElapsed);  // already running: starts again from zero
    // The tick count has not moved since the last text, so enabling must lift the once-a-second
    // hold as well as set a new start.
    EXPECT_EQ(Shown(clock), u"00:00:00");
    clock.SetEnabledMode(false, ClockStamp::kElapsed);
    EXPECT_FALSE(clock.IsEnabled());
}

struct LabelCase {
    const char* what;
    std::u16string label;
    bool after;
    // Milliseconds since enabling; the test enables at tick 0, so this is also the tick count it
    // sets.
    DWORD elapsed;
    HRESULT result;
    std::u16string shown;
};

// Gtest finds this by argument-dependent lookup, so it has to stay in the namespace of LabelCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.what; }

// The parameter comes in through WithParamInterface because the fixture already has a base class
// to take Shown from.
class ClockLabelTest : public ClockStampTest, public testing::WithParamInterface<LabelCase> {};

TEST_P(ClockLabelTest, LabelGoesRightBeforeOrAfterTheCounterWithinTheTextField) {
    ClockStamp clock;
    SetTickCount(0);
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    EXPECT_EQ(clock.SetLabel(GetParam().label.c_str(), GetParam().after), GetParam().result);
    SetTickCount(GetParam().elapsed);
    const std::u16string shown = Shown(clock);
    EXPECT_EQ(shown, GetParam().shown);
    // Strictly less, since the terminator needs the last unit of the field.
    EXPECT_LT(shown.size(), kStampTextCapacity);
}

// Sized so that label and counter always make 259 units: 251 + 8 for 00:00:00, 250 + 9 for
// 123:00:00 and 249 + 10 for 1193:02:47.
const std::u16string k251(251, u'L'), k250(250, u'L'), k249(249, u'L');

// The label limit is set by the eight-unit counter: 251 units are accepted and 252 refused. A
// refused label, too long or empty, leaves the bare counter. The names become part of the test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Labels, ClockLabelTest,
    testing::Values(LabelCase{"Leading", u"Up ", false, 5 * kSecond, S_OK, u"Up 00:00:05"},
                    LabelCase{"Trailing", u" s", true, 5 * kSecond, S_OK, u"00:00:05 s"},
                    LabelCase{"LongestLeading", k251, false, 0, S_OK, k251 + u"00:00:00"},
                    LabelCase{"LongestTrailing", k251, true, 0, S_OK, u"00:00:00" + k251},
                    LabelCase{"TooLong", std::u16string(252, u'L'), false, 0, E_OUTOFMEMORY, u"00:00:00"},
                    LabelCase{"Empty", u"", true, 0, E_OUTOFMEMORY, u"00:00:00"},
                    // Past 99 hours a label near its limit gives up its last code units; the counter stays whole.
                    LabelCase{"HundredHoursLeading", k251, false, 123 * kHour, S_OK, k250 + u"123:00:00"},
                    LabelCase{"HundredHoursTrailing", k251, true, 123 * kHour, S_OK, u"123:00:00" + k250},
                    LabelCase{"ThousandHoursLeading", k251, false, 0xFFFFFFFFu, S_OK, k249 + u"1193:02:47"}),
    [](const auto& info) { return std::string(info.param.what); });

// A null label is the way to remove one and succeeds, unlike an empty string, which SetLabel
// refuses.
TEST_F(ClockStampTest, NoLabelRemovesTheLabel) {
    ClockStamp clock;
    SetTickCount(0);
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    ASSERT_EQ(clock.SetLabel(u"Up ", false), S_OK);
    EXPECT_EQ(Shown(clock), u"Up 00:00:00");
    EXPECT_EQ(clock.SetLabel(nullptr, false), S_OK);
    // A full second has to pass for the counter to be due again; the text drawn then must come
    // without the old label.
    SetTickCount(kSecond);
    EXPECT_EQ(Shown(clock), u"00:00:01");
}

// A label keeps its place after the date or time modes wrote the text.
TEST_F(ClockStampTest, LeadingLabelSurvivesAnotherMode) {
    ClockStamp clock;
    SetTickCount(0);
    // The label is set while the date is showing. The date text leaves it out, but it must be kept
    // for the counter. No local time is set here, so the expected date rests on the one in place
    // when the test starts.
    clock.SetEnabledMode(true, ClockStamp::kDate);
    ASSERT_EQ(clock.SetLabel(u"Up ", false), S_OK);
    EXPECT_EQ(Shown(clock), u"07/04/09");
    clock.SetMode(ClockStamp::kElapsed);
    EXPECT_EQ(Shown(clock), u"Up 00:00:00");
}

struct FormCase {
    std::int32_t mode;
    // SYSTEMTIME puts the day of the week between month and day: {2009, 7, 6, 4, ...} is Saturday,
    // 4 July.
    SYSTEMTIME time;
    std::u16string shown;
};

class ClockFormTest : public ClockStampTest, public testing::WithParamInterface<FormCase> {};

TEST_P(ClockFormTest, DateAndTimeComeFromTheLocalTimeInTwoDigitFields) {
    ClockStamp clock;
    host_platform::SetLocalTime(GetParam().time);
    clock.SetEnabledMode(true, GetParam().mode);
    EXPECT_EQ(Shown(clock), GetParam().shown);
}

// The edge cases are the year 2100, whose two-digit form is 00, and 23:59:59.999, where the
// milliseconds are cut off and not rounded up to midnight.
INSTANTIATE_TEST_SUITE_P(Forms, ClockFormTest,
                         testing::Values(FormCase{1, {2009, 7, 6, 4, 14, 5, 9, 0}, u"07/04/09"},
                                         FormCase{2, {2009, 7, 6, 4, 14, 5, 9, 0}, u"14:05:09"},
                                         FormCase{3, {2009, 7, 6, 4, 14, 5, 9, 0}, u"07/04/09 14:05:09"},
                                         FormCase{3, {2100, 12, 5, 31, 0, 0, 0, 0}, u"12/31/00 00:00:00"},
                                         FormCase{2, {2024, 1, 1, 1, 23, 59, 59, 999}, u"23:59:59"}));

TEST_F(ClockStampTest, OtherModesKeepDrawingTheTextLastWritten) {
    ClockStamp clock;
    clock.SetEnabledMode(true, ClockStamp::kTimeOfDay);
    EXPECT_EQ(Shown(clock), u"14:05:09");
    host_platform::SetLocalTime({2009, 7, 6, 4, 15, 0, 0, 0});
    // 4 is none of the four forms. The clock must leave its text alone although the local time has
    // moved on.
    clock.SetMode(4);
    EXPECT_EQ(Shown(clock), u"14:05:09");
    // Reading the text back would not prove that it was drawn, so the last string recorded by the
    // drawing host is checked too.
    const auto strings = host_gdiplus::Strings();
    ASSERT_FALSE(strings.empty());
    EXPECT_EQ(strings.back().text, u"14:05:09");
    EXPECT_EQ(strings.back().colour, 0xFFFFFFFFu);
}
// ---- Time sources and formats (IClockSource)

// A sample's start time in 100 ns units, within segment `segment`.
FrameContext Timed(std::int64_t milliseconds, std::uint32_t segment = 0) {
    // One millisecond is 10,000 units of 100 ns. The product needs 64 bits: 26 hours come to
    // 936,000,000,000 units.
    return {true, milliseconds * 10000, segment};
}
// The time is marked as not valid, so its 0 must not be taken for the start of the stream.
FrameContext Untimed(std::uint32_t segment = 0) { return {false, 0, segment}; }

TEST_F(ClockStampTest, WallClockShowsLocalTimeOrUtcInTheFormat) {
    ClockStamp clock;
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    host_platform::SetLocalTime({2024, 3, 5, 8, 21, 7, 3, 250});
    host_platform::SetUtcTime({2024, 3, 5, 8, 20, 7, 3, 250});
    ASSERT_EQ(clock.SetSource(ClockSourceRecord(TessmarkClockWall, u"%Y-%m-%d %H:%M:%S.%f %I%p")), S_OK);
    EXPECT_EQ(Shown(clock), u"2024-03-08 21:07:03.250 09PM");
    // The last argument switches the wall clock to UTC, which is set an hour behind here so that
    // the two cannot be confused.
    ASSERT_EQ(clock.SetSource(ClockSourceRecord(TessmarkClockWall, u"%Y-%m-%d %H:%M:%S.%f %I%p", 1)), S_OK);
    EXPECT_EQ(Shown(clock), u"2024-03-08 20:07:03.250 08PM");
    // The modes' own texts keep coming from the local time.
    ASSERT_EQ(clock.SetSource(ClockSourceRecord(TessmarkClockModes, u"")), S_OK);
    // The previous source asked for UTC, so 21 and not 20 in the hour shows that this choice does
    // not leak into the modes.
    clock.SetMode(ClockStamp::kTimeOfDay);
    EXPECT_EQ(Shown(clock), u"21:07:03");
}

// Each mode's text, and the same text from the format the header gives for it.
TEST_F(ClockStampTest, FormatsExpressEveryModesText) {
    const struct {
        std::int32_t mode;
        LONG source;
        const char16_t* format;
    } cases[] = {{ClockStamp::kElapsed, TessmarkClockElapsed, u"%h:%M:%S"},
                 {ClockStamp::kDate, TessmarkClockWall, u"%m/%d/%y"},
                 {ClockStamp::kTimeOfDay, TessmarkClockWall, u"%H:%M:%S"},
                 {ClockStamp::kDateAndTime, TessmarkClockWall, u"%m/%d/%y %H:%M:%S"},
                 {4, TessmarkClockWall, u""}};
    for (const auto& c : cases) {
        // Two texts for each way of asking: one at the start and one after both time sources have
        // jumped.
        std::u16string byMode[2], byFormat[2];
        // Pass 0 lets the mode write the text and pass 1 the format. Each pass takes a new clock
        // and sets the times again, so nothing carries over from the one before.
        for (int pass = 0; pass < 2; ++pass) {
            ClockStamp clock;
            SetTickCount(1000);
            host_platform::SetLocalTime({2009, 7, 6, 4, 14, 5, 9, 0});
            // Only the counter gets a label, as the date mode's own text does not show one. The
            // second sample should read "At 101:02:03" both ways.
            if (c.mode == ClockStamp::kElapsed) {
                ASSERT_EQ(clock.SetLabel(u"At ", false), S_OK);
            }
            if (pass == 1) {
                ASSERT_EQ(clock.SetSource(ClockSourceRecord(c.source, c.format)), S_OK);
            }
            clock.SetEnabledMode(true, c.mode);
            std::u16string* shown = pass == 0 ? byMode : byFormat;
            shown[0] = Shown(clock);
            SetTickCount(1000 + 101 * kHour + 2 * kMinute + 3 * kSecond);
            host_platform::SetLocalTime({2010, 12, 5, 31, 23, 59, 58, 0});
            shown[1] = Shown(clock);
        }
        EXPECT_EQ(byFormat[0], byMode[0]) << "mode " << c.mode;
        EXPECT_EQ(byFormat[1], byMode[1]) << "mode " << c.mode;
    }
}

// The source is set before enabling, and the counter still starts at the enabling tick, 500. At
// 100 hours %h shows 100 and %H shows 04, as 100 - 4 * 24 = 4.
TEST_F(ClockStampTest, ElapsedCounterInAFormatRunsPastADayAndAHundredHours) {
    ClockStamp clock;
    SetTickCount(500);
    ASSERT_EQ(clock.SetSource(ClockSourceRecord(TessmarkClockElapsed, u"%h:%M:%S.%f (%H)")), S_OK);
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    EXPECT_EQ(Shown(clock), u"00:00:00.000 (00)");
    SetTickCount(500 + 24 * kHour + 1);
    EXPECT_EQ(Shown(clock), u"24:00:00.001 (00)");
    SetTickCount(500 + 100 * kHour + 59 * kMinute + 999);
    EXPECT_EQ(Shown(clock), u"100:59:00.999 (04)");
    // Across the wrap of the tick count: 1193 hours are the most it can tell.
    SetTickCount(499);
    EXPECT_EQ(Shown(clock), u"1193:02:47.295 (17)");
}

// The tick count stands still while the samples move, so a new value after only 900 ms of stream
// time shows that this source is not under the counter's once-a-second hold.
TEST_F(ClockStampTest, StreamTimeFollowsTheSamplesThroughUntimedOnesNewSegmentsAndSeeks) {
    ClockStamp clock;
    ASSERT_EQ(clock.SetSource(ClockSourceRecord(TessmarkClockStream, u"%h:%M:%S.%f")), S_OK);
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    SetTickCount(99 * kSecond);  // the processing time does not matter
    EXPECT_EQ(Shown(clock, Timed(0)), u"00:00:00.000");
    EXPECT_EQ(Shown(clock, Timed(900)), u"00:00:00.900");
    EXPECT_EQ(Shown(clock, Untimed()), u"00:00:00.900");  // the last value stays
    EXPECT_EQ(Shown(clock, Timed(26 * kHour + 1800)), u"26:00:01.800");
    EXPECT_EQ(Shown(clock, Timed(-400)), u"00:00:00.000");  // preroll
    // A seek back: the upstream filter starts a new segment, whose times start again.
    EXPECT_EQ(Shown(clock, Untimed(1)), u"00:00:00.000");
    EXPECT_EQ(Shown(clock, Timed(33, 1)), u"00:00:00.033");
    EXPECT_EQ(Shown(clock, Timed(4 * kSecond, 2)), u"00:00:04.000");
    // Frames the clock does not draw still move it.
    clock.SetEnabledMode(false, ClockStamp::kElapsed);
    // Shown reports this frame although the clock is off. The untimed frame below can read 7
    // seconds only if the time was stored then, and if enabling does not reset it.
    Shown(clock, Timed(7 * kSecond, 2));
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    EXPECT_EQ(Shown(clock, Untimed(2)), u"00:00:07.000");
}

TEST_F(ClockStampTest, LabelGoesAroundTheFormattedText) {
    ClockStamp clock;
    ASSERT_EQ(clock.SetSource(ClockSourceRecord(TessmarkClockStream, u"%M:%S")), S_OK);
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    ASSERT_EQ(clock.SetLabel(u" in", true), S_OK);
    EXPECT_EQ(Shown(clock, Timed(61 * kSecond)), u"01:01 in");
    // The second label replaces the first altogether, both its text and its side.
    ASSERT_EQ(clock.SetLabel(u"T+", false), S_OK);
    EXPECT_EQ(Shown(clock, Timed(62 * kSecond)), u"T+01:02");
}

TEST_F(ClockStampTest, RefusedSourceChangesNothing) {
    ClockStamp clock;
    const ClockSourceInfo kept = ClockSourceRecord(TessmarkClockWall, u"%H:%M", 1);
    ASSERT_EQ(clock.SetSource(kept), S_OK);
    // An otherwise valid record, so that the missing terminator is the one reason to refuse it.
    ClockSourceInfo full = ClockSourceRecord(TessmarkClockWall, u"");
    for (auto& unit : full.format) unit = u'x';  // no terminator
    const ClockSourceInfo refused[] = {ClockSourceRecord(TessmarkClockStream + 1, u"%H"),
                                       ClockSourceRecord(-1, u"%H"),
                                       ClockSourceRecord(TessmarkClockWall, u"%H:%"),
                                       ClockSourceRecord(TessmarkClockWall, u"%k"),
                                       ClockSourceRecord(TessmarkClockStream, u"%d %H"),
                                       ClockSourceRecord(TessmarkClockElapsed, u"%y"),
                                       full};
    for (const ClockSourceInfo& source : refused) {
        EXPECT_EQ(clock.SetSource(source), E_INVALIDARG);
        ClockSourceInfo now = {};
        clock.GetSource(&now);
        // Comparing all the bytes covers the UTC choice and the unused tail of the format, so a
        // refused call that wrote even part of the record would show.
        EXPECT_EQ(std::memcmp(&now, &kept, sizeof(kept)), 0);
    }
}

// At 1400 ms the value has moved but %M:%S still gives 00:01, so the version must stay. It has to
// change at 2000 ms, by whatever amount.
TEST_F(ClockStampTest, TextIsRewrittenOnlyWhenTheValueShownChanges) {
    ClockStamp clock;
    ASSERT_EQ(clock.SetSource(ClockSourceRecord(TessmarkClockStream, u"%M:%S")), S_OK);
    clock.SetEnabledMode(true, ClockStamp::kElapsed);
    EXPECT_EQ(Shown(clock, Timed(1000)), u"00:01");
    const std::uint32_t version = clock.TextVersion();
    EXPECT_EQ(Shown(clock, Timed(1400)), u"00:01");
    EXPECT_EQ(Shown(clock, Untimed()), u"00:01");
    EXPECT_EQ(clock.TextVersion(), version);
    EXPECT_EQ(Shown(clock, Timed(2000)), u"00:02");
    EXPECT_NE(clock.TextVersion(), version);
}
#endif

}  // namespace
