/*
 * Checks what the probe reports about AVI data: the kind of file, the video format, damage, notes
 * and the frame counts of its headers and indexes. Files come from AviWriter or are written byte
 * by byte into the temporary directory and probed by path; whole, damaged and cut files are probed
 * in memory. The in-memory tests all start from the same small file of kFrames frames, so their
 * expected numbers and messages depend on its size and frame count.
 */
#include "tools/stamp/avi_probe.h"
#include "damaged_avi.h"
#include "tools/stamp/avi_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The first character sits in the lowest byte: 0x59 'Y', 0x55 'U', 0x59 'Y', 0x32 '2'.
constexpr std::uint32_t kYuy2 = 0x32595559;
constexpr std::uint32_t kMjpg = 0x47504A4D;

// The name is fixed, so two cases that use the same one write the same file.
std::filesystem::path ScratchFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("tessmark-probe-" + name);
}

// True from ProbeAviFile means only that the file could be read: a text file gives true as well,
// with kNotAvi as its result.
AviProbe Probe(const std::filesystem::path& path) {
    AviProbe probe;
    EXPECT_TRUE(ProbeAviFile(path, &probe));
    return probe;
}

// The headers of AVI files in every video format the writer can describe: the probe reads back what was written.
TEST(AviProbeTest, ReadsTheVideoStreamsFormatFromTheHeaders) {
    // The format holds width, height, compression code, bits per pixel and frame duration in units
    // of 100 ns: 10,000,000 / 400000 gives 25 fps, and 333333 is described as 30. A negative
    // height means top-down rows and is described without its sign. The rejected rows pair a known
    // code with the wrong depth, or name a format that isn't accepted; they are still described.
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
            // The inner scope destroys the writer before the file is probed and removed.
            AviWriter writer;
            std::string error;
            const std::vector<std::uint8_t> frame(AviWriter::FrameBytes(c.format));
            ASSERT_TRUE(writer.Open(path, c.format, &error)) << error;
            ASSERT_TRUE(writer.WriteFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), &error)) << error;
            ASSERT_TRUE(writer.Finish(&error)) << error;
        }
        const AviProbe probe = Probe(path);
        // Holds for the rejected formats too: the result says that there is a video stream, and
        // Accepted() whether its format will do.
        EXPECT_EQ(probe.result, AviProbe::Result::kVideo);
        EXPECT_EQ(probe.Accepted(), c.accepted);
        EXPECT_EQ(probe.Describe(), c.described);
        std::filesystem::remove(path);
    }
}

TEST(AviProbeTest, OtherFilesAreNoAviOrHaveNoVideoStream) {
    // RIFF 'AVI ' with a header list that holds only the main header.
    std::string noStream("RIFF\x50\0\0\0AVI LIST\x44\0\0\0hdrlavih\x38\0\0\0", 32);
    // The zeros are the body of the main header (0x38 = 56 bytes). With the 32 bytes before them
    // the file has 88, which fits the RIFF size of 0x50 = 80 plus the 8 bytes of the RIFF chunk's
    // own header.
    noStream.append(56, '\0');
    // The truncated case keeps 20 bytes, which end after the list's size and before its type, so
    // even a correct 'AVI ' signature isn't enough there.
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
        // The temporary stream closes the file at the end of this statement, before the probe
        // opens it. Binary mode keeps the newline in the text case a single byte on every
        // platform.
        std::ofstream(path, std::ios::binary) << c.bytes;
        const AviProbe probe = Probe(path);
        EXPECT_EQ(probe.result, c.result);
        EXPECT_FALSE(probe.Accepted());
        EXPECT_EQ(probe.Describe(), c.described);
        std::filesystem::remove(path);
    }
    AviProbe probe;
    // A file that can't be opened is the one case here in which the call itself fails.
    EXPECT_FALSE(ProbeAviFile(ScratchFile("missing.avi"), &probe));
}

AviProbe ProbeBytes(const AviBytesVector& bytes) {
    AviProbe probe;
    ProbeAviBuffer(bytes.data(), bytes.size(), &probe);
    return probe;
}

// Keyed by source so that the order of the counts doesn't matter; if a source came twice, the
// later count would stand.
std::map<std::string, std::uint64_t> Counts(const AviProbe& probe) {
    std::map<std::string, std::uint64_t> counts;
    for (const AviProbe::Count& count : probe.counts) counts[count.source] = count.frames;
    return counts;
}

// The expected messages below spell out 16 and its quarter, 4, so they have to change along with
// this number.
constexpr int kFrames = 16;

// Each frame takes 16 * 8 * 3 = 384 bytes.
AviBytesVector WholeRgb24() { return SmallAvi({16, 8, 0, 24, 400000}, kFrames, ScratchFile("whole.avi")); }

TEST(AviProbeTest, AWholeFileAnnouncesItsFramesInEveryHeaderAndIndex) {
    const AviProbe probe = ProbeBytes(WholeRgb24());
    EXPECT_EQ(probe.damage, "");
    EXPECT_THAT(probe.notes, testing::IsEmpty());
    // The maps are compared whole, so an additional source fails the test as well. idx1 has no
    // count of its own; it shows up only in notes, when it disagrees with the OpenDML index.
    const std::map<std::string, std::uint64_t> expected = {{"its stream header announces", kFrames},
                                                           {"its OpenDML header announces", kFrames},
                                                           {"its OpenDML index lists", kFrames}};
    EXPECT_EQ(Counts(probe), expected);
}

// Past the first segment only the OpenDML indexes count every frame: idx1 covers the first segment, and so does
// the main header.
TEST(AviProbeTest, AFileOfManySegmentsCountsEveryFrameInItsOpenDmlIndexes) {
    const std::filesystem::path path = ScratchFile("segments.avi");
    const AviVideoFormat format{16, 8, 0, 24, 400000};
    const std::vector<std::uint8_t> frame(AviWriter::FrameBytes(format), 1);
    {
        // 1000 frames of 384 bytes are 384000 bytes of picture data, several times the 65536 given
        // to the writer here.
        AviWriter writer(64 << 10);
        std::string error;
        ASSERT_TRUE(writer.Open(path, format, &error)) << error;
        for (int i = 0; i < 1000; ++i) {
            ASSERT_TRUE(writer.WriteFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), &error));
        }
        ASSERT_TRUE(writer.Finish(&error)) << error;
    }
    const AviProbe probe = Probe(path);
    EXPECT_EQ(probe.damage, "");
    EXPECT_THAT(probe.notes, testing::IsEmpty());
    const std::map<std::string, std::uint64_t> expected = {{"its stream header announces", 1000},
                                                           {"its OpenDML header announces", 1000},
                                                           {"its OpenDML index lists", 1000}};
    EXPECT_EQ(Counts(probe), expected);
    std::filesystem::remove(path);
}

// Every kind of damage, as the tool must report it before the graph sees the file: the walk stops at damage that
// would make the splitter wait or stamp frames of the wrong size, and counts what damaged indexes still list.
TEST(AviProbeTest, DamagedIndexesAndFormatsAreFoundBeforeTheGraphSeesThem) {
    // count, frames and note are looked at only when damage is empty.
    struct Expected {
        const char* damage;           // a part of the message; "" for none
        const char* count = nullptr;  // a count that differs from the others
        std::uint64_t frames = 0;     // that count
        const char* note = nullptr;
    };
    // The figures follow from the formats. A row of RGB24 12x8 takes 36 bytes, so a frame needs
    // 288 where the file's own frames have 384. The height of 2147483648 gives 16 * 3 * 2147483648
    // = 103079215104 bytes, which only 64-bit arithmetic can hold.
    const std::map<std::string, Expected> expected = {
        {"height_min", {"its RGB24 16x2147483648 frames would take 103079215104 bytes each"}},
        {"narrower_format", {"its format gives frames of 384 bytes where RGB24 12x8 needs 288"}},
        {"narrower_frames", {"its OpenDML index gives frame 1 384 bytes where RGB24 12x8 needs 288"}},
        {"wrapping_size", {"its header chunk 'strf' runs past the end of its list"}},
        {"super_index_at_0", {"its OpenDML index entry 1 points at offset 0"}},
        {"super_index_past_end", {"its OpenDML index entry 1 (160 bytes at offset "}},
        {"super_index_huge_count", {"its OpenDML index lists 4294967295 entries where its chunk holds 256"}},
        {"ix00_quarter",
         {"", "its OpenDML index lists", kFrames / 4,
          "its idx1 index lists 16 frames where its OpenDML index gives the first segment 4"}},
        {"ix00_huge_count", {"its OpenDML index entry 1 leads to an index of 4294967295 frames that holds 16"}},
        {"idx1_quarter",
         {"", nullptr, 0, "its idx1 index lists 4 frames where its OpenDML index gives the first segment 16"}},
        {"idx1_repeated",
         {"", nullptr, 0, "its idx1 index lists 1 frame(s) again or out of order, the first as frame 4"}},
        {"cut_short", {"does not lie inside the file of 5658 bytes"}},
    };
    const std::vector<DamagedAvi> damaged = DamagedAvis(WholeRgb24(), kFrames);
    // Together with the lookup by name in the loop, this makes a new kind of damage fail until it
    // has an entry here.
    ASSERT_EQ(damaged.size(), expected.size());
    for (const DamagedAvi& file : damaged) {
        SCOPED_TRACE(file.name);
        // An assertion, because at() below would throw for an unknown name.
        ASSERT_EQ(expected.count(file.name), 1u);
        const Expected& e = expected.at(file.name);
        const AviProbe probe = ProbeBytes(file.bytes);
        // An empty expectation needs its own exact comparison, since HasSubstr("") would match any
        // message.
        if (*e.damage == 0) {
            EXPECT_EQ(probe.damage, "");
        } else {
            EXPECT_THAT(probe.damage, testing::HasSubstr(e.damage));
            // Damage ends the walk, so counts and notes aren't compared for such a file.
            continue;
        }
        for (const auto& [source, frames] : Counts(probe)) {
            // Only the source named in count may differ: for ix00_quarter the OpenDML index lists
            // 4 while both headers still announce 16. With no source named, all of them must give
            // 16. The null test comes first because a std::string can't be compared with a null
            // pointer.
            EXPECT_EQ(frames, e.count != nullptr && source == e.count ? e.frames : kFrames) << source;
        }
        if (e.note != nullptr) {
            EXPECT_THAT(probe.notes, testing::ElementsAre(e.note));
        } else {
            EXPECT_THAT(probe.notes, testing::IsEmpty());
        }
    }
}

// Every prefix of a whole file: the walk reads only what is there, and a cut file never passes for the whole one
// (it is damaged, an index of it counts fewer frames, or idx1 no longer matches the OpenDML index).
TEST(AviProbeTest, NoCutOfAFilePassesForTheWholeFile) {
    const AviBytesVector whole = WholeRgb24();
    const std::map<std::string, std::uint64_t> wholeCounts = Counts(ProbeBytes(whole));
    // A step of 7 is no multiple of 2 or 4, so the cuts also fall inside the fields of headers and
    // index entries. The sizes start with the empty file and never reach the whole one.
    for (std::size_t size = 0; size < whole.size(); size += 7) {
        // A copy of exactly this size, so that a read past the cut leaves the vector's elements
        // instead of finding the rest of the whole file.
        const AviBytesVector cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const AviProbe probe = ProbeBytes(cut);
        // A cut reported as damaged, or as no video at all, has already been told apart; only the
        // others need a differing count or a note.
        if (probe.result == AviProbe::Result::kVideo && probe.damage.empty()) {
            EXPECT_TRUE(Counts(probe) != wholeCounts || !probe.notes.empty())
                << "a file cut at " << size << " bytes passes for the whole one";
        }
    }
}

}  // namespace
