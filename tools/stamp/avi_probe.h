// What a file's own AVI headers and indexes say about its first video stream, read without the platform.
//
// The platform's splitter offers no stream it cannot decode (a compressed stream without a decoder simply has no
// pin), so the tool reads the headers itself to tell the user which format it found. The splitter also trusts the
// indexes it reads: an OpenDML index at offset 0 makes it wait forever inside the graph's connection, and a
// damaged index makes it deliver fewer frames than the file holds, or one twice. So the tool checks every index
// it can read before the graph sees the file, and keeps the frame count that each header and index announces, to
// compare with what the stream delivers.
//
// Offsets and sizes are 64 bits throughout: the 32-bit tool reads files past 4 GiB, and a chunk size near 2^32
// must not wrap an offset back to where the walk started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct AviProbe {
    enum class Result { kNotAvi, kNoVideo, kVideo };
    Result result = Result::kNotAvi;
    // The video stream's BITMAPINFOHEADER fields and rate (kVideo only).
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;  // BI_RGB (0), BI_BITFIELDS (3) or a FOURCC
    std::uint32_t imageSize = 0;    // biSizeImage: 0 when the format leaves it to the reader
    double framesPerSecond = 0.0;   // 0 when the stream header gives no rate

    // A frame count that a part of the file announces, for messages: "its stream header announces" 100.
    struct Count {
        const char* source;  // "its stream header announces", "its idx1 index lists", ...
        std::uint64_t frames;
    };
    // Only the parts the file has: an AVI without OpenDML headers has no OpenDML counts.
    std::vector<Count> counts;
    // Empty when every index the tool can read points inside the file at frames of the format's size; otherwise
    // what is wrong, as it follows the file's name in a message ("its OpenDML index entry 1 points at offset 0").
    std::string damage;
    // Damage that leaves the file readable: an index that lists a frame twice.
    std::vector<std::string> notes;

    // One of the uncompressed formats the filter takes (stamp_formats.h).
    bool Accepted() const;
    // For messages: "MJPG 160x120, 25 fps", "RGB32 64x48, 30 fps" (the picture's size, whichever way its rows
    // lie), "no video stream", "no AVI file".
    std::string Describe() const;
};

// Frames larger than this are refused: no segment of an AVI file holds more.
inline constexpr std::uint64_t kMaxFrameBytes = 1u << 30;

// A file's bytes by offset: the same walk reads a file on disk or a buffer in memory.
class AviBytes {
public:
    virtual ~AviBytes() = default;
    virtual std::uint64_t Size() const = 0;
    // False unless all `size` bytes at `offset` lie inside and could be read.
    virtual bool Read(std::uint64_t offset, void* out, std::size_t size) = 0;
};

// Walks the headers and the indexes. Short or malformed headers are kNotAvi; damaged indexes are reported in
// probe->damage, with the walk stopped at the first.
void ProbeAvi(AviBytes& bytes, AviProbe* probe);
// The same walk over a buffer: everything the tool reads from a file, for tests and fuzzing.
void ProbeAviBuffer(const std::uint8_t* data, std::size_t size, AviProbe* probe);
// False when the file cannot be opened.
bool ProbeAviFile(const std::filesystem::path& path, AviProbe* probe);
