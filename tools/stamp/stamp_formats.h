// The video formats tessmark-stamp takes and writes back: every uncompressed format of the Tessmark filter that an
// AVI file can carry, as the stream's BITMAPINFOHEADER names it (biCompression and biBitCount). The platform's
// splitter hands the same two fields over in the media type it offers. (ARGB32 has no AVI form of its own: 32-bit
// BI_RGB is RGB32.)
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct StampFormat {
    const char* name;
    std::uint32_t compression;  // BI_RGB (0) or a FOURCC
    std::uint16_t bitCount;
};

std::span<const StampFormat> StampFormats();
bool IsStampFormat(std::uint32_t compression, std::uint16_t bitCount);
// For messages: "RGB24, RGB32, YUY2, ... or YV12".
std::string StampFormatNames();
