#include "damaged_avi.h"

#include "tools/stamp/avi_layout.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using Offset = std::size_t;
constexpr Offset kMissing = ~Offset{0};

std::uint32_t GetU32(const AviBytesVector& bytes, Offset at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
void PutU32(AviBytesVector& bytes, Offset at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
void PutU64(AviBytesVector& bytes, Offset at, std::uint64_t value) { std::memcpy(bytes.data() + at, &value, 8); }

// A chunk's header by its id: the first in the headers (before the frames), or the last in the file (the
// indexes come after the frames). Frame bytes are a pattern that holds no chunk id.
Offset FindChunk(const AviBytesVector& bytes, const char (&id)[5], bool last) {
    const std::uint32_t wanted = FourCC(id);
    if (bytes.size() < 8) return kMissing;
    for (Offset i = 0; i + 8 <= bytes.size(); ++i) {
        const Offset at = last ? bytes.size() - 8 - i : i;
        if (GetU32(bytes, at) == wanted) return at;
    }
    return kMissing;
}

// Cuts the file after `end` and makes the RIFF and the chunk at `chunk` end there.
void CutAt(AviBytesVector& bytes, Offset chunk, Offset end) {
    bytes.resize(end);
    PutU32(bytes, chunk + 4, static_cast<std::uint32_t>(end - chunk - 8));
    PutU32(bytes, 4, static_cast<std::uint32_t>(end - 8));
}

}  // namespace

AviBytesVector SmallAvi(const AviVideoFormat& format, int frames, const std::filesystem::path& scratch) {
    std::vector<std::uint8_t> frame(AviWriter::FrameBytes(format));
    AviWriter writer;
    std::string error;
    if (!writer.Open(scratch, format, &error)) return {};
    for (int f = 0; f < frames; ++f) {
        // Bytes below 0x30: no digit or letter of a chunk id.
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>((i + 3 * f) % 0x30);
        if (!writer.WriteFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), &error)) return {};
    }
    if (!writer.Finish(&error)) return {};
    AviBytesVector bytes = ReadBytes(scratch);
    std::filesystem::remove(scratch);
    return bytes;
}

std::vector<DamagedAvi> DamagedAvis(const AviBytesVector& avi, int frames) {
    std::vector<DamagedAvi> damaged;
    auto add = [&](const char* name, auto damage) {
        AviBytesVector bytes = avi;
        damage(bytes);
        damaged.push_back({name, std::move(bytes)});
    };
    const Offset strf = FindChunk(avi, "strf", false);
    const Offset indx = FindChunk(avi, "indx", false);
    const Offset ix00 = FindChunk(avi, "ix00", true);
    const Offset idx1 = FindChunk(avi, "idx1", true);
    const std::uint32_t quarter = static_cast<std::uint32_t>(frames / 4);
    if (strf != kMissing) {
        add("height_min", [&](AviBytesVector& b) { PutU32(b, strf + 8 + 8, 0x80000000u); });
        // Frames of the old width's size, a format four pixels narrower: with and without biSizeImage.
        add("narrower_format", [&](AviBytesVector& b) { PutU32(b, strf + 8 + 4, GetU32(b, strf + 8 + 4) - 4); });
        add("narrower_frames", [&](AviBytesVector& b) {
            PutU32(b, strf + 8 + 4, GetU32(b, strf + 8 + 4) - 4);
            PutU32(b, strf + 8 + 20, 0);
        });
        // A size that wraps a 32-bit offset back to where the chunk starts.
        add("wrapping_size", [&](AviBytesVector& b) { PutU32(b, strf + 4, 0xFFFFFFF8u); });
    }
    if (indx != kMissing && GetU32(avi, indx + 8 + 4) > 0) {
        add("super_index_at_0", [&](AviBytesVector& b) { PutU64(b, indx + 8 + 24, 0); });
        add("super_index_past_end", [&](AviBytesVector& b) { PutU64(b, indx + 8 + 24, b.size() + 4096); });
        add("super_index_huge_count", [&](AviBytesVector& b) { PutU32(b, indx + 8 + 4, 0xFFFFFFFFu); });
    }
    if (ix00 != kMissing) {
        add("ix00_quarter", [&](AviBytesVector& b) { PutU32(b, ix00 + 8 + 4, quarter); });
        add("ix00_huge_count", [&](AviBytesVector& b) { PutU32(b, ix00 + 8 + 4, 0xFFFFFFFFu); });
    }
    if (idx1 != kMissing && frames >= 4) {
        add("idx1_quarter", [&](AviBytesVector& b) { CutAt(b, idx1, idx1 + 8 + 16 * quarter); });
        // The third entry again in the place of the fourth: a frame twice, the next one lost.
        add("idx1_repeated", [&](AviBytesVector& b) {
            std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(idx1 + 8 + 32), 16,
                        b.begin() + static_cast<std::ptrdiff_t>(idx1 + 8 + 48));
        });
    }
    // Cut off in the middle of its frames, the indexes gone.
    add("cut_short", [&](AviBytesVector& b) { b.resize(b.size() / 2); });
    return damaged;
}

void WriteBytes(const std::filesystem::path& path, const AviBytesVector& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

AviBytesVector ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return AviBytesVector(std::istreambuf_iterator<char>(in), {});
}
