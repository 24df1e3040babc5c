// YUY2: packed Y0, U, Y1, V macropixels, 2 x width bytes a row with no gap, top row first. Drawn on through the
// 32-bit surface, one rectangle at a time, with the fixed-point conversions; a pair of pixels shares its chroma, so
// rectangles start and end on even columns.
#include "stamping/formats/frame_formats.h"

#include "stamping/pixel_conversion.h"

#include <algorithm>
#include <cstring>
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

// Pixels a chunk of a row converts back at a time, on the stack.
constexpr std::int32_t kChunkPixels = 256;

// Only the pairs the drawing changed are written back: a pair whose 32-bit pixels are still those its YUY2 bytes
// convert to keeps its bytes, so nothing the stamps left alone goes through the lossy round trip. A changed pair
// gets the bytes of converting the drawn pixels back, as the whole-frame round trip gave it.
void FromSurface(BYTE* frame, BYTE* surface, std::int32_t width, std::int32_t, const PixelRect& rect) {
    BYTE before[4 * kChunkPixels];
    BYTE after[2 * kChunkPixels];
    for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
        for (std::int32_t x = rect.left; x < rect.right; x += kChunkPixels) {
            const std::int32_t columns = std::min(kChunkPixels, rect.right - x);
            const PixelRect chunk = {x, y, x + columns, y + 1};
            BYTE* yuy2 = RectStart(frame, 2, width, chunk);
            const BYTE* drawn = RectStart(surface, 4, width, chunk);
            ConvertYuy2ToArgb(yuy2, columns, 1, 2 * columns, before, columns, 1, 4 * columns);
            ConvertArgbToYuy2(drawn, columns, 1, 4 * columns, after, columns, 1, 2 * columns);
            for (std::int32_t pair = 0; pair < columns / 2; ++pair) {
                if (std::memcmp(drawn + 8 * pair, before + 8 * pair, 8) != 0) {
                    std::memcpy(yuy2 + 4 * pair, after + 4 * pair, 4);
                }
            }
        }
    }
}

}  // namespace

const PixelLayout kYuy2Layout = {"YUY2", &MEDIASUBTYPE_YUY2, 2, FrameBytes, nullptr, ToSurface, FromSurface};
