// A stream under control while it flows: seeking through the graph's IMediaSeeking and state changes in any order,
// with the splitter feeding the grabber directly and through a filter of ours. The grabber's handler paces the
// stream (a few milliseconds a frame) so that every change lands while frames are moving.
#include "tests/graph/graph_fixtures.h"
#include "tests/support/test_transform_filter.h"
#include "tools/graph/frame_recorder.h"
#include "tools/graph/stream_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <tuple>

namespace graph {
namespace {

constexpr DWORD kPaceMs = 5;

const Fixture kStreamFixtures[] = {kFixtures[0], kFixtures[2]};  // the two 30-frame files, RGB24 and YUY2

class StreamingTest : public testing::TestWithParam<std::tuple<Middle, Fixture>> {
protected:
    const Middle& middle() const { return std::get<0>(GetParam()); }
    const Fixture& fixture() const { return std::get<1>(GetParam()); }

    void SetUp() override {
        expected_ = ExpectedSamples(fixture());
        ASSERT_EQ(expected_.size(), static_cast<size_t>(fixture().frames));
        filter_ = middle().create();
        GraphStatus built = graph_.Build(FixtureAvi(fixture()), filter_.get(), [this](const GrabbedFrame& frame) {
            recorder_.Record(frame);
            if (pacing_) Sleep(kPaceMs);
        });
        ASSERT_TRUE(built.ok()) << built.message;
    }

    std::vector<int> Arrived() const { return FrameIndices(expected_, recorder_); }

    // Checks that the frames arrived from the start on, then jumped to `target` and went on to the end; gives the
    // number of frames before the jump (or -1).
    int ExpectJumpTo(int target, int fewestBefore, int mostBefore) const {
        const std::vector<int> arrived = Arrived();
        const auto jump = std::find(arrived.begin(), arrived.end(), target);
        EXPECT_NE(jump, arrived.end()) << testing::PrintToString(arrived);
        if (jump == arrived.end()) return -1;
        const int before = static_cast<int>(jump - arrived.begin());
        EXPECT_GE(before, fewestBefore);
        EXPECT_LE(before, mostBefore);
        EXPECT_EQ(std::vector<int>(arrived.begin(), jump), Range(0, before));
        EXPECT_EQ(std::vector<int>(jump, arrived.end()), Range(target, fixture().frames));
        return before;
    }

    // Waits until the frame `index` has arrived; false after the timeout.
    bool WaitForFrame(int index, DWORD timeoutMs) const {
        for (DWORD waited = 0; waited < timeoutMs; waited += kPaceMs) {
            const std::vector<int> arrived = Arrived();
            if (std::find(arrived.begin(), arrived.end(), index) != arrived.end()) return true;
            Sleep(kPaceMs);
        }
        return false;
    }

    // A seek reaches our filter as a flush and a new segment, and it passes both on.
    void ExpectFlushedThroughOurFilter() const {
        if (!filter_) return;
        TestTransformCounts counts = {};
        ASSERT_EQ(ReadTestTransformCounts(filter_.get(), &counts), S_OK);
        EXPECT_GE(counts.flushes, 1);
        EXPECT_GE(counts.newSegments, 2);
        EXPECT_EQ(counts.copiedSample, 0);
    }

    std::vector<std::vector<BYTE>> expected_;
    ComPtr<IUnknown> filter_;  // ours in the middle, or null
    std::atomic<bool> pacing_ = true;
    FrameRecorder recorder_;  // outlives the graph's streaming: declared before it
    StreamGraph graph_;
};

TEST_P(StreamingTest, SeekWhileRunningResumesAtTheNewPosition) {
    const int target = 25;
    GraphStatus status = graph_.Run();
    ASSERT_TRUE(status.ok()) << status.message;
    ASSERT_TRUE(recorder_.WaitForCount(5, 5000));
    status = graph_.Seek(target * kFixtureFrameDuration);
    ASSERT_TRUE(status.ok()) << status.message;
    status = graph_.WaitForCompletion();
    ASSERT_TRUE(status.ok()) << status.message;

    const int before = ExpectJumpTo(target, 5, target - 1);
    ASSERT_GE(before, 0);
    // The stream after the flush starts afresh: a discontinuity at the new segment's time zero.
    const RecordedFrame resumed = recorder_.Frames()[before];
    EXPECT_TRUE(resumed.discontinuity);
    EXPECT_EQ(resumed.start, 0);
    ExpectFlushedThroughOurFilter();
}

TEST_P(StreamingTest, SeekWhilePausedPrerollsTheNewPosition) {
    const int target = 20;
    GraphStatus status = graph_.Pause();
    ASSERT_TRUE(status.ok()) << status.message;
    ASSERT_TRUE(recorder_.WaitForCount(1, 5000));
    status = graph_.Seek(target * kFixtureFrameDuration);
    ASSERT_TRUE(status.ok()) << status.message;
    ASSERT_TRUE(WaitForFrame(target, 5000)) << "no preroll after the flush";
    status = graph_.RunToCompletion();
    ASSERT_TRUE(status.ok()) << status.message;

    // Paused, the stream stops at the renderer: Wine's null renderer returns from the first sample and holds the
    // second, so one or two frames pass the grabber before the seek, and again after it.
    ExpectJumpTo(target, 1, 2);
    ExpectFlushedThroughOurFilter();
}

enum class Change { Run, Pause, Stop };

struct Sequence {
    const char* name;
    std::vector<Change> changes;
};

// Every transition between the three states, and each state asked for twice in a row.
const Sequence kSequences[] = {
    {"RunPauseRunPauseStop", {Change::Run, Change::Pause, Change::Run, Change::Pause, Change::Stop}},
    {"PauseRunStopRunStop", {Change::Pause, Change::Run, Change::Stop, Change::Run, Change::Stop}},
    {"RunStopPauseStopPauseRun", {Change::Run, Change::Stop, Change::Pause, Change::Stop, Change::Pause, Change::Run}},
    {"PausePauseRunRunStopStop", {Change::Pause, Change::Pause, Change::Run, Change::Run, Change::Stop, Change::Stop}},
};

TEST_P(StreamingTest, StateChangesInAnyOrderWhileStreaming) {
    for (const Sequence& sequence : kSequences) {
        SCOPED_TRACE(sequence.name);
        for (Change change : sequence.changes) {
            GraphStatus status = change == Change::Run     ? graph_.Run()
                                 : change == Change::Pause ? graph_.Pause()
                                                           : graph_.Stop();
            ASSERT_TRUE(status.ok()) << status.message;
            Sleep(3 * kPaceMs);
        }
        // Whatever came before, the graph still plays the whole file from the start.
        GraphStatus status = graph_.Stop();
        ASSERT_TRUE(status.ok()) << status.message;
        status = graph_.Seek(0);
        ASSERT_TRUE(status.ok()) << status.message;
        recorder_.Clear();
        pacing_ = false;
        status = graph_.RunToCompletion();
        ASSERT_TRUE(status.ok()) << status.message;
        EXPECT_EQ(Arrived(), Range(0, fixture().frames));
        ASSERT_TRUE(graph_.Stop().ok());
        pacing_ = true;
    }
}

INSTANTIATE_TEST_SUITE_P(Graphs, StreamingTest,
                         testing::Combine(testing::ValuesIn(kMiddles), testing::ValuesIn(kStreamFixtures)),
                         [](const testing::TestParamInfo<StreamingTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace graph
