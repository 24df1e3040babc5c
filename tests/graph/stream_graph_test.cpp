// Real graphs of the platform: file source, AVI splitter, sample grabber and null renderer under Wine, fed with
// AVI files that ffmpeg made at build time and checked against the frames ffmpeg decodes from the same files.
#include "tools/graph/stream_graph.h"
#include "tests/graph/graph_fixtures.h"
#include "tools/graph/frame_recorder.h"

#include <gtest/gtest.h>

namespace graph {
namespace {

class StreamGraphTest : public testing::TestWithParam<Fixture> {};

// Covers the direct graph, with no filter in the middle: first the formats and frame count known
// once it is built, then each delivered frame's bytes and timestamps.
TEST_P(StreamGraphTest, EveryFrameArrivesAsFfmpegDecodesIt) {
    const Fixture& fixture = GetParam();
    const std::vector<std::vector<BYTE>> expected = ExpectedSamples(fixture);
    // Stops here on a missing reference, because front() and back() below need at least one frame.
    ASSERT_EQ(expected.size(), static_cast<size_t>(fixture.frames)) << "fixture missing or short";
    // With a still picture, frames delivered in the wrong order or repeated would compare equal
    // and go unnoticed.
    ASSERT_NE(expected.front(), expected.back()) << "the test pattern must move";

    // Declared before the graph and so destroyed after it: the handler given to Build must not
    // outlive its recorder.
    FrameRecorder recorder;
    StreamGraph graph;
    GraphStatus built = graph.Build(FixtureAvi(fixture), nullptr, recorder.Handler());
    ASSERT_TRUE(built.ok()) << built.message;

    // With nothing between splitter and grabber, both ends must report the same format. Reference
    // time counts 100 ns units, so a duration of 400000 gives 10000000 / 400000 = 25 frames a
    // second.
    for (const VideoFormat* format : {&graph.SourceFormat(), &graph.GrabbedFormat()}) {
        EXPECT_EQ(format->subtype, fixture.subtype);
        EXPECT_EQ(format->formatType, FORMAT_VideoInfo);
        EXPECT_EQ(format->width, fixture.width);
        EXPECT_EQ(format->height, fixture.height);
        EXPECT_EQ(format->frameDuration, kFixtureFrameDuration);
        EXPECT_DOUBLE_EQ(format->framesPerSecond(), 25.0);
    }
    EXPECT_EQ(graph.FrameCount(), fixture.frames);

    GraphStatus completed = graph.RunToCompletion();
    ASSERT_TRUE(completed.ok()) << completed.message;
    EXPECT_EQ(graph.Events().back(), EC_COMPLETE);

    const std::vector<RecordedFrame> frames = recorder.Frames();
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        // Comparing inside EXPECT_TRUE keeps a failure to the frame number; EXPECT_EQ would print
        // the contents of both buffers.
        EXPECT_TRUE(frames[i].bytes == expected[i]) << "frame " << i << " differs";
        EXPECT_TRUE(frames[i].timeValid);
        // Timestamps follow from the index without gaps or drift: frame 2 must start at 800000,
        // which is 80 ms.
        EXPECT_EQ(frames[i].start, static_cast<REFERENCE_TIME>(i) * kFixtureFrameDuration) << "frame " << i;
    }
}

TEST_P(StreamGraphTest, SeekToTheMiddleDeliversTheRemainingFrames) {
    const Fixture& fixture = GetParam();
    const std::vector<std::vector<BYTE>> expected = ExpectedSamples(fixture);
    ASSERT_EQ(expected.size(), static_cast<size_t>(fixture.frames));
    // 15 for the 30-frame files and 5 for the 10-frame one, so the seek goes to 6000000 (0.6 s) or
    // 2000000 (0.2 s).
    const int middle = fixture.frames / 2;

    FrameRecorder recorder;
    StreamGraph graph;
    GraphStatus built = graph.Build(FixtureAvi(fixture), nullptr, recorder.Handler());
    ASSERT_TRUE(built.ok()) << built.message;
    // The seek comes before the graph is run, so the recorder is expected to hold nothing from
    // before the target.
    GraphStatus sought = graph.Seek(middle * kFixtureFrameDuration);
    ASSERT_TRUE(sought.ok()) << sought.message;
    GraphStatus completed = graph.RunToCompletion();
    ASSERT_TRUE(completed.ok()) << completed.message;

    // Comparing the whole list catches a skipped, repeated or misplaced frame, and a -1 for one
    // that matches no reference.
    EXPECT_EQ(FrameIndices(expected, recorder), Range(middle, fixture.frames));
}

// The fixture name becomes part of the test name, so it must be unique within the list and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, StreamGraphTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// Failures are results with a message naming the step, never a hang or a half-built graph that runs.
TEST(StreamGraphErrorTest, BuildFailuresNameTheirStep) {
    // The test executable serves as a file that surely exists but holds no AVI data, so opening it
    // succeeds and the failure comes one step later, at the splitter.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    struct Case {
        std::filesystem::path file;
        const char* messagePart;
    } cases[] = {
        {FixturePath("missing.avi"), "opening"},
        {self, "connecting the file source to the AVI splitter"},  // a file that is not AVI
    };
    // Each case gets a fresh graph, so one failed build cannot influence the next.
    for (const Case& c : cases) {
        StreamGraph graph;
        GraphStatus built = graph.Build(c.file, nullptr, [](const GrabbedFrame&) {});
        EXPECT_FALSE(built.ok()) << c.file.string();
        EXPECT_NE(built.message.find(c.messagePart), std::string::npos) << built.message;
    }
}

// The memory allocator is a genuine COM object that answers IUnknown but is no filter. The AVI
// file is a valid one, which leaves the middle object as the reason for the refusal.
TEST(StreamGraphErrorTest, MiddleObjectThatIsNoFilterIsRefused) {
    ComPtr<IUnknown> allocator;
    ASSERT_EQ(
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, allocator.put_void()),
        S_OK);
    StreamGraph graph;
    GraphStatus built = graph.Build(FixturePath("rgb24.avi"), allocator.get(), [](const GrabbedFrame&) {});
    EXPECT_EQ(built.hr, E_NOINTERFACE) << built.message;
}

// A wait that runs out is its own result, and the caller may wait again.
TEST(StreamGraphErrorTest, WaitingForAStreamThatDoesNotRunTimesOut) {
    StreamGraph graph;
    GraphStatus status = graph.Build(FixturePath("rgb24.avi"), nullptr, [](const GrabbedFrame&) {});
    ASSERT_TRUE(status.ok()) << status.message;
    const ULONGLONG before = GetTickCount64();
    // The graph is built but not yet run, so no completion can arrive and the 200 ms must run out.
    // The 5000 ms bound below leaves room for a slow machine while still telling a timeout from a
    // hang.
    status = graph.WaitForCompletion(200);
    EXPECT_EQ(status.hr, kTimedOut) << status.message;
    EXPECT_LT(GetTickCount64() - before, 5000u);

    // The same graph is used again, which shows that the expired wait neither stopped it nor used
    // up its completion.
    status = graph.Run();
    ASSERT_TRUE(status.ok()) << status.message;
    status = graph.WaitForCompletion();
    EXPECT_TRUE(status.ok()) << status.message;
}

}  // namespace
}  // namespace graph
