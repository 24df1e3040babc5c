// Our in-place transform in a real graph of the platform: the graph's own Connect puts it between Wine's AVI
// splitter and the sample grabber, and every frame must pass through it as the very sample that arrived.
#include "tests/graph/graph_fixtures.h"
#include "tests/support/test_transform_filter.h"
#include "tools/graph/frame_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace graph {
namespace {

class InPlaceGraphTest : public testing::TestWithParam<Fixture> {};

// The splitter connects to our input before our output is connected, so it first fills buffers of our input's
// own allocator; only the reconnection of the input that our output's connection asks for puts both links on one
// allocator. Every sample carried through itself (none copied) shows that the reconnection happened.
TEST_P(InPlaceGraphTest, EverySampleTravelsThroughItselfModifiedInPlace) {
    const Fixture& fixture = GetParam();
    const std::vector<std::vector<BYTE>> expected = ExpectedSamples(fixture);
    ASSERT_EQ(expected.size(), static_cast<size_t>(fixture.frames));

    ComPtr<IUnknown> filter = NewTestTransform();
    ASSERT_TRUE(filter);
    ASSERT_EQ(SetTestTransformMarking(filter.get(), TRUE), S_OK);
    FrameRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(StreamThrough(filter.get(), fixture, &recorder));

    // Each frame carries the number our filter wrote into it, in order, over ffmpeg's bytes.
    const std::vector<RecordedFrame> frames = recorder.Frames();
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(frames[i].bytes.size(), expected[i].size());
        std::uint32_t number = 0;
        for (int byte = 0; byte < 4; ++byte) number |= std::uint32_t{frames[i].bytes[byte]} << (8 * byte);
        EXPECT_EQ(number, i);
        EXPECT_TRUE(std::equal(frames[i].bytes.begin() + 4, frames[i].bytes.end(), expected[i].begin() + 4));
    }

    TestTransformCounts counts = {};
    ASSERT_EQ(ReadTestTransformCounts(filter.get(), &counts), S_OK);
    EXPECT_EQ(counts.frames, fixture.frames);
    EXPECT_EQ(counts.sameSample, fixture.frames);
    EXPECT_EQ(counts.copiedSample, 0);
    EXPECT_EQ(counts.endOfStreams, 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InPlaceGraphTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace graph
