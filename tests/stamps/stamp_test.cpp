// The blink cycle and the settings every stamp shares.
#include "stamps/stamp.h"

#include "support/drawing_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Notes whether it was drawn on each frame.
class RecordingStamp : public Stamp {
public:
    // DrawWithBlink calls this only on frames that show the stamp, so the flag records the blink
    // decision and no pixels change.
    void Draw(std::int32_t, std::int32_t, DrawingSurface&) override { drawn_ = true; }

    // Runs `frames` frames and gives one letter a frame: v drawn, h not.
    std::string Run(DrawingSurface& surface, int frames) {
        std::string seen;
        for (int i = 0; i < frames; ++i) {
            // Draw only ever sets the flag, so without this reset a hidden frame after a visible
            // one would read as drawn.
            drawn_ = false;
            DrawWithBlink(16, 16, surface);
            seen += drawn_ ? 'v' : 'h';
        }
        return seen;
    }

private:
    bool drawn_ = false;
};

class StampTest : public DrawingTest {};

TEST_F(StampTest, NewStampIsDisabledAtTheOriginWithPeriodsEightAndEight) {
    RecordingStamp stamp;
    EXPECT_FALSE(stamp.IsEnabled());
    // Preset to values other than the defaults, so a getter that returned S_OK without writing
    // would be caught; the position below starts at 1 for the same reason.
    LONG on = 0, off = 0;
    EXPECT_EQ(stamp.GetBlinkPeriods(&on, &off), S_OK);
    EXPECT_EQ(on, 8);
    EXPECT_EQ(off, 8);
    StampPosition position = {1.0f, 1.0f};
    EXPECT_EQ(stamp.GetPosition(&position), S_OK);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
}

// The string gives both the expected letters and the run length, one frame a letter. The on period
// is the visible one, so {2, 1} gives two hidden frames, then three visible.
struct BlinkCase {
    LONG onPeriod;
    LONG offPeriod;
    const char* frames;
};

class BlinkSequenceTest : public StampTest, public testing::WithParamInterface<BlinkCase> {};

TEST_P(BlinkSequenceTest, PhasesLastTheirPeriodPlusOneFramesStartingHidden) {
    ArgbFrame frame(16, 16);
    RecordingStamp stamp;
    stamp.SetEnabled(true);
    stamp.SetBlink(true);
    stamp.SetBlinkPeriods(GetParam().onPeriod, GetParam().offPeriod);
    const std::string expected = GetParam().frames;
    EXPECT_EQ(stamp.Run(frame.Surface(), static_cast<int>(expected.size())), expected);
}

INSTANTIATE_TEST_SUITE_P(Periods, BlinkSequenceTest,
                         testing::Values(BlinkCase{8, 8, "hhhhhhhhhvvvvvvvvvhhhhhhhhhv"},  // 1-9, 10-18, 19-27
                                         BlinkCase{0, 0, "hvhvhv"}, BlinkCase{2, 1, "hhvvvhhvvv"},
                                         // Periods count as unsigned: -1 keeps its phase until the count
                                         // wraps, so a host keeps a stamp shown (or hidden) with it.
                                         BlinkCase{-1, 0, "hvvvvvvvvvvvvvvvv"}, BlinkCase{0, -1, "hhhhhhhhhhhh"},
                                         BlinkCase{std::numeric_limits<LONG>::min(), 0, "hvvvvvvvvvvvv"}));

TEST_F(StampTest, DisabledFramesNeitherDrawNorCount) {
    ArgbFrame frame(16, 16);
    RecordingStamp stamp;
    stamp.SetBlink(true);
    stamp.SetBlinkPeriods(1, 1);
    EXPECT_EQ(stamp.Run(frame.Surface(), 5), "hhhhh");  // disabled: not counted
    stamp.SetEnabled(true);
    // Periods of 1 give phases of two frames. This run ends after the first visible one, so the
    // run after re-enabling opens with the second, then two hidden.
    EXPECT_EQ(stamp.Run(frame.Surface(), 3), "hhv");
    stamp.SetEnabled(false);
    EXPECT_EQ(stamp.Run(frame.Surface(), 7), "hhhhhhh");
    stamp.SetEnabled(true);
    EXPECT_EQ(stamp.Run(frame.Surface(), 4), "vhhv");  // the visible phase goes on where it stood
}

TEST_F(StampTest, BlinkOffShowsEveryFrameAndOnResumesThePhaseWhereItStood) {
    ArgbFrame frame(16, 16);
    RecordingStamp stamp;
    stamp.SetEnabled(true);
    EXPECT_EQ(stamp.Run(frame.Surface(), 3), "vvv");
    stamp.SetBlink(true);
    stamp.SetBlinkPeriods(3, 3);
    EXPECT_EQ(stamp.Run(frame.Surface(), 2), "hh");
    stamp.SetBlink(false);
    EXPECT_EQ(stamp.Run(frame.Surface(), 4), "vvvv");
    stamp.SetBlink(true);
    // A period of 3 makes four hidden frames. Two passed before blinking was switched off and the
    // four shown since did not count, so two remain.
    EXPECT_EQ(stamp.Run(frame.Surface(), 4), "hhvv");
}

TEST_F(StampTest, PeriodLoweredBelowTheCountReachedEndsThePhaseOnTheNextFrame) {
    ArgbFrame frame(16, 16);
    RecordingStamp stamp;
    stamp.SetEnabled(true);
    stamp.SetBlink(true);
    EXPECT_EQ(stamp.Run(frame.Surface(), 6), "hhhhhh");  // hidden, count 6 of 8
    stamp.SetBlinkPeriods(8, 2);
    // The count of 6 is already past 2, so one more hidden frame closes the phase and the next is
    // visible. A test for equality alone would miss the end and run on towards the wrap.
    EXPECT_EQ(stamp.Run(frame.Surface(), 2), "hv");
    // Also from a phase held with -1, far into its count.
    stamp.SetBlinkPeriods(-1, 2);
    EXPECT_EQ(stamp.Run(frame.Surface(), 1000), std::string(1000, 'v'));
    stamp.SetBlinkPeriods(5, 2);
    EXPECT_EQ(stamp.Run(frame.Surface(), 2), "vh");
}

TEST_F(StampTest, PositionTravelsAsItIsAndNullRecordsAreRefused) {
    RecordingStamp stamp;
    // Infinity is stored rather than refused; -0.25 is exact in binary, so plain equality holds
    // below.
    const StampPosition set = {-0.25f, std::numeric_limits<float>::infinity()};
    EXPECT_EQ(stamp.SetPosition(&set), S_OK);
    StampPosition got = {};
    EXPECT_EQ(stamp.GetPosition(&got), S_OK);
    EXPECT_EQ(got.x, -0.25f);
    EXPECT_TRUE(std::isinf(got.y));

    EXPECT_EQ(stamp.SetPosition(nullptr), E_POINTER);
    EXPECT_EQ(stamp.GetPosition(nullptr), E_POINTER);
    LONG on = 0;
    EXPECT_EQ(stamp.GetBlinkPeriods(&on, nullptr), E_POINTER);
    EXPECT_EQ(stamp.GetBlinkPeriods(nullptr, &on), E_POINTER);
    // A new stamp's periods are both 8, so a 0 here shows that neither refused call wrote through
    // its one valid pointer.
    EXPECT_EQ(on, 0);
    EXPECT_EQ(stamp.GetPosition(&got), S_OK);
    EXPECT_EQ(got.x, -0.25f);
}

}  // namespace
