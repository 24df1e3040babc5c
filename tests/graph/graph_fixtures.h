// The AVI fixtures that ffmpeg makes at build time beside graph_tests.exe (tests/graph/CMakeLists.txt), and the
// frames ffmpeg decodes from them, laid out as the platform's samples hold them.
#pragma once

#include "tools/graph/frame_recorder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace graph {

constexpr REFERENCE_TIME kFixtureFrameDuration = 400000;  // 25 frames a second

// The toolchain's headers name no I420 subtype: its FOURCC in the common video GUID.
inline constexpr GUID kSubtypeI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct Fixture {
    const char* name;  // <name>.avi and <name>.raw in the fixture folder
    GUID subtype;
    LONG width;
    LONG height;  // as the splitter delivers the frames
    int frames;
};

// Wine's splitter turns the top-down RGB file (biHeight -120) into bottom-up frames of the same picture, so every
// RGB stream it delivers is a bottom-up DIB.
inline const Fixture kFixtures[] = {
    {"rgb24", MEDIASUBTYPE_RGB24, 64, 48, 30},
    {"rgb24_top_down", MEDIASUBTYPE_RGB24, 160, 120, 10},
    {"yuy2", MEDIASUBTYPE_YUY2, 160, 120, 30},
};
// The other formats the Tessmark filter takes, as the splitter delivers them.
inline const Fixture kMoreFormatFixtures[] = {
    {"uyvy", MEDIASUBTYPE_UYVY, 160, 120, 30},
    {"i420", kSubtypeI420, 160, 120, 30},
    {"yv12", MEDIASUBTYPE_YV12, 160, 120, 30},
    {"rgb32", MEDIASUBTYPE_RGB32, 160, 120, 30},
};

// The bytes one frame of the fixture's format occupies (none of the fixtures' widths needs DIB row padding).
size_t FixtureFrameBytes(const Fixture& fixture);

std::filesystem::path FixturePath(const std::string& file);
std::filesystem::path FixtureAvi(const Fixture& fixture);

// ffmpeg's decoded frames (top row first) in the sample's layout: a bottom-up RGB frame has its rows the other
// way round. Empty when the reference file is missing.
std::vector<std::vector<BYTE>> ExpectedSamples(const Fixture& fixture);

// Builds the platform's graph around the filter and streams the whole fixture into the recorder.
void StreamThrough(IUnknown* filter, const Fixture& fixture, FrameRecorder* recorder);

// Which expected frame each recorded frame is (-1 for none), in the order they arrived.
std::vector<int> FrameIndices(const std::vector<std::vector<BYTE>>& expected, const FrameRecorder& recorder);

// A filter between the splitter and the grabber, or none: the same checks run on the platform's own graph and
// through a filter of ours.
struct Middle {
    const char* name;
    ComPtr<IUnknown> (*create)();
};
ComPtr<IUnknown> NoMiddle();
ComPtr<IUnknown> NewTestTransform();  // tests/support/test_transform_filter.h
inline const Middle kMiddles[] = {
    {"Direct", NoMiddle},
    {"TestTransform", NewTestTransform},
};

// first, first + 1, ..., end - 1.
std::vector<int> Range(int first, int end);

}  // namespace graph
