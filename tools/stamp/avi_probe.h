// What a file's own AVI headers say about its first video stream, read without the platform. The platform's
// splitter offers no stream it cannot decode (a compressed stream without a decoder simply has no pin), so the tool
// reads the headers itself to tell the user which format it found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct AviProbe {
    enum class Result { kNotAvi, kNoVideo, kVideo };
    Result result = Result::kNotAvi;
    // The video stream's BITMAPINFOHEADER fields and rate (kVideo only).
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;  // BI_RGB (0), BI_BITFIELDS (3) or a FOURCC
    double framesPerSecond = 0.0;   // 0 when the stream header gives no rate

    // One of the uncompressed formats the filter takes (stamp_formats.h).
    bool Accepted() const;
    // For messages: "MJPG 160x120, 25 fps", "RGB32 64x48, 30 fps" (the picture's size, whichever way its rows
    // lie), "no video stream", "no AVI file".
    std::string Describe() const;
};

// False when the file cannot be opened. Short or malformed headers are kNotAvi.
bool ProbeAviFile(const std::filesystem::path& path, AviProbe* probe);
