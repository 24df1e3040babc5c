// Real graphs of the platform: file source, AVI splitter, sample grabber and null renderer under Wine, fed with
// AVI files that ffmpeg made at build time and checked against the frames ffmpeg decodes from the same files.
#include "tools/graph/frame_recorder.h"
#include "tools/graph/stream_graph.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace graph {
namespace {

constexpr REFERENCE_TIME kFrameDuration = 400000;  // the fixtures' 25 frames a second

std::filesystem::path FixturePath(const std::string& file) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    return std::filesystem::path(module).parent_path() / "fixtures" / file;
}

std::vector<BYTE> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Fixture {
    const char* name;
    GUID subtype;
    LONG width;
    LONG height;  // as the splitter delivers the frames
    int frames;
};

// Wine's splitter turns the top-down RGB file (biHeight -120) into bottom-up frames of the same picture, so every
// RGB stream it delivers is a bottom-up DIB.
const Fixture kFixtures[] = {
    {"rgb24", MEDIASUBTYPE_RGB24, 64, 48, 30},
    {"rgb24_top_down", MEDIASUBTYPE_RGB24, 160, 120, 10},
    {"yuy2", MEDIASUBTYPE_YUY2, 160, 120, 30},
};

// ffmpeg's decoded frames, top row first, laid out as a sample holds them: a bottom-up RGB frame has its rows in
// the opposite order. (The fixtures' widths need no DIB row padding.)
std::vector<std::vector<BYTE>> ExpectedSamples(const Fixture& fixture) {
    const bool rgb = fixture.subtype == MEDIASUBTYPE_RGB24;
    const size_t rowBytes = static_cast<size_t>(fixture.width) * (rgb ? 3 : 2);
    const size_t rows = static_cast<size_t>(fixture.height < 0 ? -fixture.height : fixture.height);
    const size_t frameBytes = rowBytes * rows;
    std::vector<BYTE> decoded = ReadWholeFile(FixturePath(std::string(fixture.name) + ".raw"));
    std::vector<std::vector<BYTE>> frames;
    for (size_t offset = 0; offset + frameBytes <= decoded.size(); offset += frameBytes) {
        std::vector<BYTE> frame(decoded.begin() + offset, decoded.begin() + offset + frameBytes);
        if (rgb && fixture.height > 0) {
            for (size_t row = 0; row < rows; ++row) {
                std::copy_n(decoded.begin() + offset + row * rowBytes, rowBytes,
                            frame.begin() + (rows - 1 - row) * rowBytes);
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Which expected frame the bytes are, or -1.
int FrameIndex(const std::vector<std::vector<BYTE>>& expected, const std::vector<BYTE>& bytes) {
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == bytes) return static_cast<int>(i);
    }
    return -1;
}

std::vector<int> FrameIndices(const std::vector<std::vector<BYTE>>& expected, const FrameRecorder& recorder) {
    std::vector<int> indices;
    for (const RecordedFrame& frame : recorder.Frames()) indices.push_back(FrameIndex(expected, frame.bytes));
    return indices;
}

std::vector<int> Range(int first, int end) {
    std::vector<int> values;
    for (int i = first; i < end; ++i) values.push_back(i);
    return values;
}

class StreamGraphTest : public testing::TestWithParam<Fixture> {};

TEST_P(StreamGraphTest, EveryFrameArrivesAsFfmpegDecodesIt) {
    const Fixture& fixture = GetParam();
    const std::vector<std::vector<BYTE>> expected = ExpectedSamples(fixture);
    ASSERT_EQ(expected.size(), static_cast<size_t>(fixture.frames)) << "fixture missing or short";
    ASSERT_NE(expected.front(), expected.back()) << "the test pattern must move";

    FrameRecorder recorder;
    StreamGraph graph;
    GraphStatus built = graph.Build(FixturePath(std::string(fixture.name) + ".avi"), nullptr, recorder.Handler());
    ASSERT_TRUE(built.ok()) << built.message;

    for (const VideoFormat* format : {&graph.SourceFormat(), &graph.GrabbedFormat()}) {
        EXPECT_EQ(format->subtype, fixture.subtype);
        EXPECT_EQ(format->formatType, FORMAT_VideoInfo);
        EXPECT_EQ(format->width, fixture.width);
        EXPECT_EQ(format->height, fixture.height);
        EXPECT_EQ(format->frameDuration, kFrameDuration);
        EXPECT_DOUBLE_EQ(format->framesPerSecond(), 25.0);
    }
    EXPECT_EQ(graph.FrameCount(), fixture.frames);

    GraphStatus completed = graph.RunToCompletion();
    ASSERT_TRUE(completed.ok()) << completed.message;
    EXPECT_EQ(graph.Events().back(), EC_COMPLETE);

    const std::vector<RecordedFrame> frames = recorder.Frames();
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].bytes == expected[i]) << "frame " << i << " differs";
        EXPECT_TRUE(frames[i].timeValid);
        EXPECT_EQ(frames[i].start, static_cast<REFERENCE_TIME>(i) * kFrameDuration) << "frame " << i;
    }
}

TEST_P(StreamGraphTest, SeekToTheMiddleDeliversTheRemainingFrames) {
    const Fixture& fixture = GetParam();
    const std::vector<std::vector<BYTE>> expected = ExpectedSamples(fixture);
    ASSERT_EQ(expected.size(), static_cast<size_t>(fixture.frames));
    const int middle = fixture.frames / 2;

    FrameRecorder recorder;
    StreamGraph graph;
    GraphStatus built = graph.Build(FixturePath(std::string(fixture.name) + ".avi"), nullptr, recorder.Handler());
    ASSERT_TRUE(built.ok()) << built.message;
    GraphStatus sought = graph.Seek(middle * kFrameDuration);
    ASSERT_TRUE(sought.ok()) << sought.message;
    GraphStatus completed = graph.RunToCompletion();
    ASSERT_TRUE(completed.ok()) << completed.message;

    EXPECT_EQ(FrameIndices(expected, recorder), Range(middle, fixture.frames));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StreamGraphTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// Failures are results with a message naming the step, never a hang or a half-built graph that runs.
TEST(StreamGraphErrorTest, BuildFailuresNameTheirStep) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    struct Case {
        std::filesystem::path file;
        const char* messagePart;
    } cases[] = {
        {FixturePath("missing.avi"), "opening"},
        {self, "connecting the file source to the AVI splitter"},  // a file that is not AVI
    };
    for (const Case& c : cases) {
        StreamGraph graph;
        GraphStatus built = graph.Build(c.file, nullptr, [](const GrabbedFrame&) {});
        EXPECT_FALSE(built.ok()) << c.file.string();
        EXPECT_NE(built.message.find(c.messagePart), std::string::npos) << built.message;
    }
}

TEST(StreamGraphErrorTest, MiddleObjectThatIsNoFilterIsRefused) {
    ComPtr<IUnknown> allocator;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               allocator.put_void()),
              S_OK);
    StreamGraph graph;
    GraphStatus built = graph.Build(FixturePath("rgb24.avi"), allocator.get(), [](const GrabbedFrame&) {});
    EXPECT_EQ(built.hr, E_NOINTERFACE) << built.message;
}

TEST(StreamGraphErrorTest, WaitingForAStreamThatNeverRunsTimesOut) {
    StreamGraph graph;
    GraphStatus built = graph.Build(FixturePath("rgb24.avi"), nullptr, [](const GrabbedFrame&) {});
    ASSERT_TRUE(built.ok()) << built.message;
    const ULONGLONG before = GetTickCount64();
    GraphStatus waited = graph.WaitForCompletion(200);
    EXPECT_EQ(waited.hr, E_ABORT) << waited.message;
    EXPECT_LT(GetTickCount64() - before, 5000u);
}

}  // namespace
}  // namespace graph
