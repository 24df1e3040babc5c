#include "tools/stamp/avi_probe.h"
#include "tools/stamp/avi_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kYuy2 = 0x32595559;
constexpr std::uint32_t kMjpg = 0x47504A4D;

std::filesystem::path ScratchFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("tessmark-probe-" + name);
}

AviProbe Probe(const std::filesystem::path& path) {
    AviProbe probe;
    EXPECT_TRUE(ProbeAviFile(path, &probe));
    return probe;
}

// The headers of AVI files in every video format the writer can describe: the probe reads back what was written.
TEST(AviProbeTest, ReadsTheVideoStreamsFormatFromTheHeaders) {
    struct Case {
        const char* name;
        AviVideoFormat format;
        bool accepted;
        const char* described;
    } cases[] = {
        {"rgb24", {64, 48, 0, 24, 400000}, true, "RGB24 64x48, 25 fps"},
        {"rgb24_top_down", {64, -48, 0, 24, 333333}, true, "RGB24 64x48, 30 fps"},
        {"yuy2", {160, 120, kYuy2, 16, 400000}, true, "YUY2 160x120, 25 fps"},
        {"rgb32", {16, 8, 0, 32, 400000}, true, "RGB32 16x8, 25 fps"},
        {"uyvy", {16, 8, 0x59565955, 16, 400000}, true, "UYVY 16x8, 25 fps"},
        {"nv12", {16, 8, 0x3231564E, 12, 400000}, true, "NV12 16x8, 25 fps"},
        {"i420", {16, 8, 0x30323449, 12, 400000}, true, "I420 16x8, 25 fps"},
        {"yv12", {16, 8, 0x32315659, 12, 400000}, true, "YV12 16x8, 25 fps"},
        {"i420_as_16_bits", {16, 8, 0x30323449, 16, 400000}, false, "I420 16x8, 25 fps"},
        {"rgb16", {16, 8, 0, 16, 400000}, false, "RGB16 16x8, 25 fps"},
        {"mjpg", {16, 8, kMjpg, 24, 400000}, false, "MJPG 16x8, 25 fps"},
        {"yuy2_as_24_bits", {16, 8, kYuy2, 24, 400000}, false, "YUY2 16x8, 25 fps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = ScratchFile(std::string(c.name) + ".avi");
        {
            AviWriter writer;
            std::string error;
            const std::vector<std::uint8_t> frame(AviWriter::FrameBytes(c.format));
            ASSERT_TRUE(writer.Open(path, c.format, &error)) << error;
            ASSERT_TRUE(writer.WriteFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), &error)) << error;
            ASSERT_TRUE(writer.Finish(&error)) << error;
        }
        const AviProbe probe = Probe(path);
        EXPECT_EQ(probe.result, AviProbe::Result::kVideo);
        EXPECT_EQ(probe.Accepted(), c.accepted);
        EXPECT_EQ(probe.Describe(), c.described);
        std::filesystem::remove(path);
    }
}

TEST(AviProbeTest, OtherFilesAreNoAviOrHaveNoVideoStream) {
    // RIFF 'AVI ' with a header list that holds only the main header.
    std::string noStream("RIFF\x50\0\0\0AVI LIST\x44\0\0\0hdrlavih\x38\0\0\0", 32);
    noStream.append(56, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        AviProbe::Result result;
        const char* described;
    } cases[] = {
        {"text", "not a video at all\n", AviProbe::Result::kNotAvi, "no AVI file"},
        {"empty", "", AviProbe::Result::kNotAvi, "no AVI file"},
        {"wave", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), AviProbe::Result::kNotAvi, "no AVI file"},
        {"truncated", noStream.substr(0, 20), AviProbe::Result::kNotAvi, "no AVI file"},
        {"no_stream", noStream, AviProbe::Result::kNoVideo, "no video stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = ScratchFile(std::string(c.name) + ".avi");
        std::ofstream(path, std::ios::binary) << c.bytes;
        const AviProbe probe = Probe(path);
        EXPECT_EQ(probe.result, c.result);
        EXPECT_FALSE(probe.Accepted());
        EXPECT_EQ(probe.Describe(), c.described);
        std::filesystem::remove(path);
    }
    AviProbe probe;
    EXPECT_FALSE(ProbeAviFile(ScratchFile("missing.avi"), &probe));
}

}  // namespace
