// YUY2: packed Y0, U, Y1, V macropixels, 2 x width bytes a row with no gap, top row first. Drawn on through the
// 32-bit surface, one rectangle at a time, with the fixed-point conversions; a pair of pixels shares its chroma, so
// rectangles start and end on even columns.
#include "stamping/formats/frame_formats.h"

#include "stamping/pixel_conversion.h"

#include <limits>

namespace {

std::int64_t FrameBytes(std::int32_t width, std::int32_t height) {
    if (width % 2 != 0) return -1;
    const std::int64_t bytes = std::int64_t{2} * width * height;
    return bytes > std::numeric_limits<std::int32_t>::max() ? -1 : bytes;
}

// The rectangle's first byte in a frame of `bytesPerPixel` bytes a pixel and no gap between rows.
BYTE* RectStart(BYTE* rows, std::int32_t bytesPerPixel, std::int32_t width, const PixelRect& rect) {
    return rows + (static_cast<std::ptrdiff_t>(rect.top) * width + rect.left) * bytesPerPixel;
}

void ToSurface(BYTE* frame, BYTE* surface, std::int32_t width, std::int32_t, const PixelRect& rect) {
    const std::int32_t columns = rect.right - rect.left, rows = rect.bottom - rect.top;
    ConvertYuy2ToArgb(RectStart(frame, 2, width, rect), columns, rows, 2 * width, RectStart(surface, 4, width, rect),
                      columns, rows, 4 * width);
}

void FromSurface(BYTE* frame, BYTE* surface, std::int32_t width, std::int32_t, const PixelRect& rect) {
    const std::int32_t columns = rect.right - rect.left, rows = rect.bottom - rect.top;
    ConvertArgbToYuy2(RectStart(surface, 4, width, rect), columns, rows, 4 * width, RectStart(frame, 2, width, rect),
                      columns, rows, 2 * width);
}

}  // namespace

const PixelLayout kYuy2Layout = {"YUY2", &MEDIASUBTYPE_YUY2, 2, FrameBytes, nullptr, ToSurface, FromSurface};
