/*
 * Drives AviWriter through real files in the temporary folder and checks them from outside: by
 * size arithmetic, by walking the RIFF segments and, except on Windows, by having ffmpeg hand the
 * frames back. RandomFrames makes the input, WriteFile takes a writer through Open, one WriteFrame
 * for each frame and Finish, and ReadAll loads what was stored. Segment limits of a few kilobytes
 * force several segments out of very little data. Other tests stop short of Finish and expect that
 * no file is left behind.
 */
#include "tools/stamp/avi_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// The characters Y, U, Y, 2 with the first in the lowest byte: 0x59, 0x55, 0x59, 0x32.
constexpr std::uint32_t kYuy2 = 0x32595559;

std::filesystem::path ScratchFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("tessmark-avi-") + name);
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes raw, without skipping whitespace. A file that cannot
    // be opened gives an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> RandomFrames(std::uint32_t frameBytes, int count) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    std::vector<std::uint8_t> frames(static_cast<std::size_t>(frameBytes) * count);
    for (auto& byte : frames) byte = static_cast<std::uint8_t>(random());
    return frames;
}

bool WriteFile(const std::filesystem::path& path, const AviVideoFormat& format, const std::vector<std::uint8_t>& frames,
               std::uint64_t segmentLimit = AviWriter::kSegmentLimit) {
    AviWriter writer(segmentLimit);
    std::string error;
    std::uint32_t frameBytes = AviWriter::FrameBytes(format);
    if (!writer.Open(path, format, &error)) return false;
    // The size of `frames` must be a multiple of frameBytes, as RandomFrames makes it; otherwise
    // the last step would hand over a pointer with too few bytes behind it.
    for (std::size_t at = 0; at < frames.size(); at += frameBytes) {
        if (!writer.WriteFrame(frames.data() + at, frameBytes, &error)) return false;
    }
    return writer.Finish(&error);
}

// Counts RIFF segments at the top level of the file.
int CountRiffSegments(const std::vector<std::uint8_t>& file) {
    int count = 0;
    std::size_t at = 0;
    while (at + 8 <= file.size() && std::memcmp(&file[at], "RIFF", 4) == 0) {
        std::uint32_t size;
        std::memcpy(&size, &file[at + 4], 4);
        ++count;
        // The size field leaves out the eight bytes of tag and size, and RIFF pads an odd chunk to
        // an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size % 2);
    }
    // Stopping anywhere but exactly at the end means stray bytes or a wrong size, told apart from
    // a count by -1.
    return at == file.size() ? count : -1;
}

TEST(AviWriterTest, FrameBytesFollowTheStoredLayout) {
    struct Case {
        AviVideoFormat format;
        std::uint32_t bytes;
    } cases[] = {
        {{6, 2, 0, 24, 1}, 40},      // RGB rows padded to four bytes: 18 -> 20
        {{8, -4, 0, 24, 1}, 96},     // top-down RGB: the row count is the magnitude
        {{640, 480, kYuy2, 16, 1}, 614400},
    };
    for (const Case& c : cases) EXPECT_EQ(AviWriter::FrameBytes(c.format), c.bytes) << c.format.width;
}

TEST(AviWriterTest, HeaderAndSegmentsAreWellFormed) {
    AviVideoFormat format{16, 8, kYuy2, 16, 400000};
    std::uint32_t frameBytes = AviWriter::FrameBytes(format);
    auto frames = RandomFrames(frameBytes, 100);
    auto path = ScratchFile("segments.avi");
    // A frame is 16 * 8 * 2 = 256 bytes, so 100 frames take 25600, over three times the limit of
    // 8192: more than two segments must come out.
    ASSERT_TRUE(WriteFile(path, format, frames, 8 * 1024));
    auto file = ReadAll(path);
    ASSERT_GT(file.size(), frames.size());
    // Bytes 0 to 7 are the RIFF tag and size; the form type and the first list's tag follow
    // directly.
    EXPECT_EQ(std::memcmp(&file[8], "AVI LIST", 8), 0);
    EXPECT_GT(CountRiffSegments(file), 2);  // a plain AVI segment and OpenDML extensions
    std::filesystem::remove(path);
}

TEST(AviWriterTest, RefusesWrongFramesAndUnwritablePaths) {
    AviVideoFormat format{4, 2, 0, 24, 333333};
    AviWriter writer;
    std::string error;
    EXPECT_FALSE(writer.Open(std::filesystem::path("/nonexistent-dir/x.avi"), format, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);

    auto path = ScratchFile("refuse.avi");
    AviWriter second;
    ASSERT_TRUE(second.Open(path, format, &error));
    std::uint8_t small[4] = {};
    // A 4x2 frame at 24 bits takes 2 rows of 12 bytes, 24 in all, so 4 bytes must be refused.
    EXPECT_FALSE(second.WriteFrame(small, sizeof(small), &error));
    EXPECT_NE(error.find("does not match"), std::string::npos);
    second.Abandon();
    EXPECT_FALSE(std::filesystem::exists(path));

    AviWriter invalid;
    EXPECT_FALSE(invalid.Open(path, AviVideoFormat{0, 2, 0, 24, 1}, &error));
}

TEST(AviWriterTest, UnfinishedOutputIsRemoved) {
    auto path = ScratchFile("unfinished.avi");
    {
        AviWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path, AviVideoFormat{4, 2, 0, 24, 333333}, &error));
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // The writer went out of scope without Finish or Abandon, so its destructor alone has to
    // remove the file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

#if !defined(_WIN32)
// ffmpeg is the reader users will meet: every frame must come back byte for byte, in one segment or many.
std::vector<std::uint8_t> StoredFramesByFfmpeg(const std::filesystem::path& avi) {
    auto raw = ScratchFile("ffmpeg.raw");
    std::string command = "ffmpeg -v error -y -i '" + avi.string() + "' -c:v copy -f rawvideo '" + raw.string() + "'";
    // An empty result stands for failure; it can't equal the expected frames, which are never
    // empty here.
    if (std::system(command.c_str()) != 0) return {};
    auto bytes = ReadAll(raw);
    std::filesystem::remove(raw);
    return bytes;
}

TEST(AviWriterTest, FfmpegReadsEveryFrame) {
    struct Case {
        const char* name;
        AviVideoFormat format;
        int frames;
        std::uint64_t segmentLimit;
    } cases[] = {
        {"rgb24.avi", {8, 6, 0, 24, 400000}, 5, AviWriter::kSegmentLimit},
        {"yuy2.avi", {16, 8, kYuy2, 16, 333333}, 7, AviWriter::kSegmentLimit},
        {"opendml.avi", {16, 8, kYuy2, 16, 333333}, 60, 6 * 1024},
    };
    for (const Case& c : cases) {
        auto frames = RandomFrames(AviWriter::FrameBytes(c.format), c.frames);
        auto path = ScratchFile(c.name);
        // Only opendml.avi needs several segments: 60 frames of 256 bytes are 15360, against a
        // limit of 6144.
        ASSERT_TRUE(WriteFile(path, c.format, frames, c.segmentLimit)) << c.name;
        EXPECT_EQ(StoredFramesByFfmpeg(path), frames) << c.name;
        std::filesystem::remove(path);
    }
}
#endif

}  // namespace
