/*
 * Checks the bookkeeping of frames as they are delivered and the warnings made from it.
 * DeliveryLog sees the frames in order, says through Accept whether to write each one, and
 * afterwards gives the repeats and the number of frames the times span. CountWarnings compares
 * such figures with what the probe found in the file.
 */
#include "tools/stamp/delivery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kFrame = 400000;  // 25 fps

// A splitter that hands a frame over twice gives it the same time: it is written once, and counted.
TEST(DeliveryTest, AFrameAgainWithTheSameTimeIsNotWrittenAgain) {
    DeliveryLog log;
    const std::int64_t times[] = {0, kFrame, kFrame, 2 * kFrame, 2 * kFrame, 2 * kFrame, 3 * kFrame};
    int written = 0;
    for (std::int64_t time : times) written += log.Accept(true, time) ? 1 : 0;
    // Times 0, 1, 2 and 3 frames are written once each; the second 1 and two further 2s make the
    // three repeats.
    EXPECT_EQ(written, 4);
    EXPECT_EQ(log.Repeated(), 3u);
    EXPECT_EQ(log.TimeSpan(kFrame), 4u);
}

TEST(DeliveryTest, TimesSpanTheFramesFromTheFirstToTheLast) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> times;  // a negative one: a frame without a time
        std::uint64_t span;
    } cases[] = {
        {"no frames", {}, 0},
        {"untimed", {-1, -1}, 0},
        {"one", {5 * kFrame}, 1},
        {"a gap of three", {0, kFrame, 5 * kFrame}, 6},
        {"a time a little off", {0, kFrame + 1000, 2 * kFrame - 1000}, 3},
    };
    // The span is the distance from first to last time in frames, rounded, plus one: 799000 /
    // 400000 is just under 2 and must give 3, not 2. Untimed frames are all accepted, though they
    // carry the same value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeliveryLog log;
        for (std::int64_t time : c.times) EXPECT_TRUE(log.Accept(time >= 0, time));
        EXPECT_EQ(log.TimeSpan(kFrame), c.span);
        EXPECT_EQ(log.TimeSpan(0), 0u);
    }
}

TEST(DeliveryTest, AWarningForEveryCountThatDiffersFromTheFramesWritten) {
    AviProbe probe;
    probe.counts = {{"its stream header announces", 16}, {"its idx1 index lists", 4}, {"its OpenDML index lists", 16}};
    probe.notes = {"its idx1 index lists 1 frame(s) again or out of order, the first as frame 4"};
    // The idx1 count equals the 4 frames written and stays silent. The order is fixed: counts,
    // time span, repeats, then the probe's notes.
    EXPECT_THAT(CountWarnings("in.avi", probe, 4, 4, 6, 2),
                testing::ElementsAre("in.avi: 4 frames were stamped where its stream header announces 16",
                                     "in.avi: 4 frames were stamped where its OpenDML index lists 16",
                                     "in.avi: 4 frames were stamped where their times span 6",
                                     "in.avi: 2 frame(s) came again with the time of the frame before and were "
                                     "written once",
                                     "in.avi: its idx1 index lists 1 frame(s) again or out of order, the first as "
                                     "frame 4"));
    probe.notes.clear();
    // A span of 0 means no usable times and gives no warning, although it differs from 16.
    EXPECT_THAT(CountWarnings("in.avi", probe, 16, 0, 0, 0),
                testing::ElementsAre("in.avi: 16 frames were stamped where its idx1 index lists 4"));
}

}  // namespace
