// The AVI layout that the tool's reader and writer share: chunk ids and the bytes of one stored frame.
#pragma once

#include <cstdint>

constexpr std::uint32_t FourCC(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiBitfields = 3;

// Rows of a frame whichever way they lie; a height of -2^31 has 2^31 rows, which 32-bit negation cannot give.
constexpr std::uint64_t FrameRows(std::int32_t height) {
    const std::int64_t wide = height;
    return static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
}

// Bytes of one stored frame: DIB rows padded to 4 bytes for RGB, width x bits / 8 a row for packed YUV such as
// YUY2. 0 for a width that is not positive. 64 bits: a header's width x height x bits can pass 4 GiB.
constexpr std::uint64_t StoredFrameBytes(std::int32_t width, std::int32_t height, std::uint32_t compression,
                                         std::uint16_t bitCount) {
    if (width <= 0) return 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * bitCount;
    const std::uint64_t rowBytes = compression == kBiRgb ? (bits + 31) / 32 * 4 : bits / 8;
    return rowBytes * FrameRows(height);
}
