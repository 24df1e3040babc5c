// IStampStyle and IClockSource on the filter: asking for them makes no stamp, their settings are kept for the
// stamps to come and reach the stamp held now, refused settings change nothing, and a clock in stream time
// shows the times of the samples streamed through the filter.
#include "stamping/tessmark_filter.h"

#include "support/clock_source_record.h"
#include "support/drawing_test_support.h"
#include "support/streaming_doubles.h"
#include "tessmark_filter_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using StampSettingsTest = DrawingTest;

// An accepted style that can be told apart from StampTextStyle{}, which a caption with no style
// set is compared with below.
const StampTextStyle kBoxed = {0x80000000, 4, 0xFF000000, 2, 0, 0, 0};

// Compares the records whole, so bytes that belong to no field, or that lie behind the end of a
// text, count as well.
template <typename Record>
bool SameBytes(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

TEST_F(StampSettingsTest, AskingForTheSettingsInterfacesMakesNoStampAndKeepsTheBypass) {
    MadeFilter made = MakeTessmarkFilter();
    auto style = Query<IStampStyle>(made.filter.get(), IID_IStampStyle);
    auto source = Query<IClockSource>(made.filter.get(), IID_IClockSource);
    // The settings are also set, not just asked for, since storing one for a clock that does not
    // exist yet must not make the clock either.
    ASSERT_EQ(style->SetStyle(TessmarkStyleClock, &kBoxed), S_OK);
    const ClockSourceInfo stream = ClockSourceRecord(TessmarkClockStream, u"%h:%M:%S.%f");
    ASSERT_EQ(source->SetSource(&stream), S_OK);
    // Without a stamp the filter stays in bypass with nothing to draw. Asking for IClockStamp
    // would end this, as that request does make a stamp.
    EXPECT_TRUE(made.object->PassState().bypass.load());
    EXPECT_EQ(made.object->PassState().drawList, std::vector<Stamp*>{});
    EXPECT_EQ(made.object->CurrentTextStamp(), nullptr);
    EXPECT_EQ(made.object->CurrentClockStamp(), nullptr);
    // Both lead back to the filter.
    EXPECT_EQ(Query<IBaseFilter>(style.get(), IID_IBaseFilter).get(), made.filter.get());
    // Each settings interface is a single object per filter: asked for through the style, the
    // clock source is the same pointer the filter gave.
    EXPECT_EQ(Query<IClockSource>(style.get(), IID_IClockSource).get(), source.get());
}

// Set before the stamp exists, the settings apply when it is made, and again to a stamp that replaces it;
// set while it exists, they reach it at once.
TEST_F(StampSettingsTest, KeptSettingsApplyToEveryStampOfTheirKind) {
    MadeFilter made = MakeTessmarkFilter();
    auto style = Query<IStampStyle>(made.filter.get(), IID_IStampStyle);
    auto source = Query<IClockSource>(made.filter.get(), IID_IClockSource);
    const ClockSourceInfo wall = ClockSourceRecord(TessmarkClockWall, u"%H:%M", 1);
    ASSERT_EQ(style->SetStyle(TessmarkStyleClock, &kBoxed), S_OK);
    ASSERT_EQ(source->SetSource(&wall), S_OK);

    // The interface is released at the end of each turn and asked for again in the next. The stamp
    // pointer is therefore fetched anew, as the second request may have replaced the stamp.
    for (int request = 0; request < 2; ++request) {
        auto clock = Query<IClockStamp>(made.filter.get(), IID_IClockStamp);
        ClockStamp* stamp = made.object->CurrentClockStamp();
        ASSERT_NE(stamp, nullptr);
        EXPECT_TRUE(SameBytes(stamp->Style(), kBoxed));
        ClockSourceInfo got = {};
        stamp->GetSource(&got);
        EXPECT_TRUE(SameBytes(got, wall));
    }
    // The caption keeps its own style.
    auto text = Query<ITextStamp>(made.filter.get(), IID_ITextStamp);
    EXPECT_TRUE(SameBytes(made.object->CurrentTextStamp()->Style(), StampTextStyle{}));
    const StampTextStyle shadowed = {0, 0, 0, 0, 0xFF000000, 2, 2};
    // The caption exists by now, so its style must change without another request, and the clock's
    // must stay as it was.
    ASSERT_EQ(style->SetStyle(TessmarkStyleText, &shadowed), S_OK);
    EXPECT_TRUE(SameBytes(made.object->CurrentTextStamp()->Style(), shadowed));
    EXPECT_TRUE(SameBytes(made.object->CurrentClockStamp()->Style(), kBoxed));

    StampTextStyle read = {};
    // Reads the kept settings through the interfaces too, as the checks so far looked only at the
    // stamps.
    ASSERT_EQ(style->GetStyle(TessmarkStyleText, &read), S_OK);
    EXPECT_TRUE(SameBytes(read, shadowed));
    ClockSourceInfo readSource = {};
    ASSERT_EQ(source->GetSource(&readSource), S_OK);
    EXPECT_TRUE(SameBytes(readSource, wall));
}

TEST_F(StampSettingsTest, RefusedSettingsChangeNothingWithOrWithoutAStamp) {
    MadeFilter made = MakeTessmarkFilter();
    auto style = Query<IStampStyle>(made.filter.get(), IID_IStampStyle);
    auto source = Query<IClockSource>(made.filter.get(), IID_IClockSource);
    const ClockSourceInfo wall = ClockSourceRecord(TessmarkClockWall, u"%H:%M");
    // Good settings go in first, so that a refused one has something to spoil.
    ASSERT_EQ(style->SetStyle(TessmarkStyleClock, &kBoxed), S_OK);
    ASSERT_EQ(source->SetSource(&wall), S_OK);
    // The 65 in the fourth field, where kBoxed has 2, is what gets this style refused.
    const StampTextStyle tooWide = {0, 0, 0xFF000000, 65, 0, 0, 0};
    const ClockSourceInfo badFormat = ClockSourceRecord(TessmarkClockStream, u"%d");

    // The first turn has only the kept settings. The second asks for a clock, so a refusal must
    // leave both the kept settings and the stamp alone.
    for (int withStamp = 0; withStamp < 2; ++withStamp) {
        ComPtr<IClockStamp> clock;
        if (withStamp == 1) clock = Query<IClockStamp>(made.filter.get(), IID_IClockStamp);
        EXPECT_EQ(style->SetStyle(TessmarkStyleClock, &tooWide), E_INVALIDARG);
        // 2 here and -1 below name no kind of style, and setting and reading refuse them alike.
        EXPECT_EQ(style->SetStyle(2, &kBoxed), E_INVALIDARG);
        EXPECT_EQ(style->SetStyle(TessmarkStyleText, nullptr), E_POINTER);
        EXPECT_EQ(source->SetSource(&badFormat), E_INVALIDARG);
        EXPECT_EQ(source->SetSource(nullptr), E_POINTER);
        StampTextStyle read = {};
        EXPECT_EQ(style->GetStyle(-1, &read), E_INVALIDARG);
        ASSERT_EQ(style->GetStyle(TessmarkStyleClock, &read), S_OK);
        EXPECT_TRUE(SameBytes(read, kBoxed));
        ClockSourceInfo readSource = {};
        ASSERT_EQ(source->GetSource(&readSource), S_OK);
        EXPECT_TRUE(SameBytes(readSource, wall));
        // Null in the first turn, so the stamp itself is checked only in the second.
        if (ClockStamp* stamp = made.object->CurrentClockStamp()) {
            EXPECT_TRUE(SameBytes(stamp->Style(), kBoxed));
            stamp->GetSource(&readSource);
            EXPECT_TRUE(SameBytes(readSource, wall));
        }
    }
}

// Samples streamed through the filter as fast as they come: the clock shows their times, not the time it took.
TEST_F(StampSettingsTest, ClockInStreamTimeShowsTheTimesOfTheStreamedSamples) {
    ConnectedFilter rig(VideoType(MEDIASUBTYPE_RGB24, 64, 16));
    ASSERT_TRUE(rig.Connected());
    auto source = Query<IClockSource>(rig.Filter(), IID_IClockSource);
    const ClockSourceInfo stream = ClockSourceRecord(TessmarkClockStream, u"%h:%M:%S.%f");
    // Stream time is chosen before the clock is asked for, so the stamp gets its source from the
    // kept settings.
    ASSERT_EQ(source->SetSource(&stream), S_OK);
    auto clock = Query<IClockStamp>(rig.Filter(), IID_IClockStamp);
    ASSERT_EQ(clock->SetEnabledMode(true, 0), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);

    // REFERENCE_TIME counts units of 100 nanoseconds, so 10000 of them make a millisecond.
    constexpr REFERENCE_TIME kMillisecond = 10000;
    SampleDouble sample(rig.Type().lSampleSize);
    std::vector<std::u16string> shown;
    // Sends one sample through the filter and notes what the clock shows afterwards. Without
    // timed, start is ignored.
    auto receive = [&](REFERENCE_TIME start, bool timed) {
        if (timed) {
            // The sample lasts 333 * 10000 / 10 = 333000 units, or 33.3 ms.
            sample.Describe(start, start + 333 * kMillisecond / 10, true, false, false);
        } else {
            // The same sample is used throughout, so its earlier times have to be cleared or it
            // would still carry them.
            sample.Inner().SetTime(nullptr, nullptr);
        }
        EXPECT_EQ(rig.Receive(&sample), S_OK);
        char16_t text[kStampTextCapacity] = {};
        const ULONG count = kStampTextCapacity - 1;
        EXPECT_EQ(rig.Object().CurrentClockStamp()->GetText(text, &count), S_OK);
        shown.push_back(text);
    };
    receive(0, true);
    receive(900 * kMillisecond, true);
    // A sample without a time leaves the clock at the last one known, so 00:00:00.900 appears a
    // second time.
    receive(0, false);
    // A seek: a new segment whose times start again.
    ASSERT_EQ(rig.Object().Input()->NewSegment(5000 * kMillisecond, 10000 * kMillisecond, 1.0), S_OK);
    // The new segment has cleared the 900 ms, so an untimed sample now shows zero. The segment's
    // own start of 5000 ms is not added: the sample at 40 ms after it shows 00:00:00.040, not
    // 00:00:05.040.
    receive(0, false);
    receive(40 * kMillisecond, true);

    EXPECT_EQ(shown, (std::vector<std::u16string>{u"00:00:00.000", u"00:00:00.900", u"00:00:00.900", u"00:00:00.000",
                                                  u"00:00:00.040"}));
}

}  // namespace
