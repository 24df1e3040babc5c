// RGB24: a bottom-up 24-bit DIB, B, G, R a pixel, rows padded to four bytes. The drawing library draws on it where
// it lies.
#include "stamping/formats/frame_formats.h"

#include <limits>

namespace {

std::int64_t RowBytes(std::int32_t width) { return (std::int64_t{3} * width + 3) & ~std::int64_t{3}; }

std::int64_t FrameBytes(std::int32_t width, std::int32_t height) {
    const std::int64_t bytes = RowBytes(width) * height;
    return bytes > std::numeric_limits<std::int32_t>::max() ? -1 : bytes;
}

// The first row in memory is the bottom of the picture: a negative stride from the last row shows the surface the
// picture top row first.
SurfaceMemory SurfaceOverFrame(BYTE* frame, std::int32_t width, std::int32_t height) {
    const std::int64_t rowBytes = RowBytes(width);
    return {frame + rowBytes * (height - 1), static_cast<std::int32_t>(-rowBytes), kPixelFormat24bppRGB};
}

}  // namespace

const PixelLayout kRgb24Layout = {"RGB24", &MEDIASUBTYPE_RGB24, 1, FrameBytes, SurfaceOverFrame, nullptr, nullptr};
