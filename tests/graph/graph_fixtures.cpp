#include "tests/graph/graph_fixtures.h"

#include "tests/support/test_transform_filter.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace graph {

std::filesystem::path FixturePath(const std::string& file) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    return std::filesystem::path(module).parent_path() / "fixtures" / file;
}

std::filesystem::path FixtureAvi(const Fixture& fixture) { return FixturePath(std::string(fixture.name) + ".avi"); }

std::vector<std::vector<BYTE>> ExpectedSamples(const Fixture& fixture) {
    std::ifstream in(FixturePath(std::string(fixture.name) + ".raw"), std::ios::binary);
    const std::vector<BYTE> decoded{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const bool rgb = fixture.subtype == MEDIASUBTYPE_RGB24;
    // The fixtures' widths need no DIB row padding: ffmpeg's rows and the sample's rows are the same length.
    const size_t rowBytes = static_cast<size_t>(fixture.width) * (rgb ? 3 : 2);
    const size_t rows = static_cast<size_t>(fixture.height < 0 ? -fixture.height : fixture.height);
    const size_t frameBytes = rowBytes * rows;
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

std::vector<int> FrameIndices(const std::vector<std::vector<BYTE>>& expected, const FrameRecorder& recorder) {
    std::vector<int> indices;
    for (const RecordedFrame& frame : recorder.Frames()) {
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

std::vector<int> Range(int first, int end) {
    std::vector<int> values;
    for (int i = first; i < end; ++i) values.push_back(i);
    return values;
}

}  // namespace graph
