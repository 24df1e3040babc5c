/*
 * Finds the fixture files beside the running executable and turns ffmpeg's raw output into the
 * byte layout that samples have. ExpectedSamples supplies the reference frames, StreamThrough
 * plays the same fixture through a graph into a recorder, and FrameIndices matches what was
 * recorded against the reference by content. A test can then compare plain lists of frame numbers
 * with Range.
 */
#include "tests/graph/graph_fixtures.h"

#include "tests/support/test_transform_filter.h"
#include "tools/graph/stream_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace graph {

std::filesystem::path FixturePath(const std::string& file) {
    // A null module handle means the executable itself, so the working directory does not matter.
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    return std::filesystem::path(module).parent_path() / "fixtures" / file;
}

std::filesystem::path FixtureAvi(const Fixture& fixture) { return FixturePath(std::string(fixture.name) + ".avi"); }

size_t FixtureFrameBytes(const Fixture& fixture) {
    // A negative height must be negated before the multiplication, since its conversion to size_t
    // would wrap to a huge value.
    const size_t pixels = static_cast<size_t>(fixture.width) * (fixture.height < 0 ? -fixture.height : fixture.height);
    if (fixture.subtype == MEDIASUBTYPE_RGB24) return 3 * pixels;
    if (fixture.subtype == MEDIASUBTYPE_RGB32) return 4 * pixels;
    if (fixture.subtype == kSubtypeI420 || fixture.subtype == MEDIASUBTYPE_YV12) return pixels * 3 / 2;
    return 2 * pixels;  // YUY2, UYVY
}

std::vector<std::vector<BYTE>> ExpectedSamples(const Fixture& fixture) {
    std::ifstream in(FixturePath(std::string(fixture.name) + ".raw"), std::ios::binary);
    const std::vector<BYTE> decoded{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const bool rgb = fixture.subtype == MEDIASUBTYPE_RGB24 || fixture.subtype == MEDIASUBTYPE_RGB32;
    const size_t rows = static_cast<size_t>(fixture.height < 0 ? -fixture.height : fixture.height);
    const size_t frameBytes = FixtureFrameBytes(fixture);
    const size_t rowBytes = frameBytes / rows;
    // ffmpeg decodes YV12 into I420's plane order: the sample has V before U.
    const size_t lumaBytes = static_cast<size_t>(fixture.width) * rows;
    const size_t chromaBytes = lumaBytes / 4;
    std::vector<std::vector<BYTE>> frames;
    // An incomplete last frame is dropped, so a truncated reference file shows up as too few
    // frames, which callers check against fixture.frames.
    for (size_t offset = 0; offset + frameBytes <= decoded.size(); offset += frameBytes) {
        std::vector<BYTE> frame(decoded.begin() + offset, decoded.begin() + offset + frameBytes);
        // Rows are read from the untouched `decoded`, so none is overwritten before it is copied.
        // For 64 x 48 RGB24 a row is 192 bytes and row 0 lands at 47 * 192 = 9024.
        if (rgb && fixture.height > 0) {
            for (size_t row = 0; row < rows; ++row) {
                std::copy_n(decoded.begin() + offset + row * rowBytes, rowBytes,
                            frame.begin() + (rows - 1 - row) * rowBytes);
            }
        }
        // At 160 x 120 the luma takes 19200 bytes and each chroma plane 4800, so bytes 19200 to
        // 23999 trade places with 24000 to 28799.
        if (fixture.subtype == MEDIASUBTYPE_YV12) {
            std::swap_ranges(frame.begin() + lumaBytes, frame.begin() + lumaBytes + chromaBytes,
                             frame.begin() + lumaBytes + chromaBytes);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// A failed ASSERT leaves only this function; a caller that must stop as well wraps the call in
// ASSERT_NO_FATAL_FAILURE. A null filter gives the direct graph.
void StreamThrough(IUnknown* filter, const Fixture& fixture, FrameRecorder* recorder) {
    StreamGraph graph;
    GraphStatus status = graph.Build(FixtureAvi(fixture), filter, recorder->Handler());
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(graph.GrabbedFormat().subtype, fixture.subtype);
    EXPECT_EQ(graph.GrabbedFormat().height, fixture.height);
    status = graph.RunToCompletion();
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(graph.Events().back(), EC_COMPLETE);
}

std::vector<int> FrameIndices(const std::vector<std::vector<BYTE>>& expected, const FrameRecorder& recorder) {
    std::vector<int> indices;
    for (const RecordedFrame& frame : recorder.Frames()) {
        // The whole buffer must match, its size included. If two expected frames were identical,
        // both would be reported under the lower index.
        auto found = std::find(expected.begin(), expected.end(), frame.bytes);
        indices.push_back(found == expected.end() ? -1 : static_cast<int>(found - expected.begin()));
    }
    return indices;
}

ComPtr<IUnknown> NoMiddle() { return {}; }

ComPtr<IUnknown> NewTestTransform() {
    ComPtr<IUnknown> filter;
    CreateTestTransformFilter(filter.put());
    return filter;
}

// Empty when end is not above first.
std::vector<int> Range(int first, int end) {
    std::vector<int> values;
    for (int i = first; i < end; ++i) values.push_back(i);
    return values;
}

}  // namespace graph
