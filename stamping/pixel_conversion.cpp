/*
 * Walks frames or rectangles row by row and hands each row to a row function taken from the last
 * entry of SupportedPixelRowVariants(). The frame functions compare sizes and then run
 * ConvertRows; the packed rectangle functions reach the same loop through ConvertPackedRectangle,
 * which turns a rectangle into start addresses. The 4:2:0 functions step two picture rows at a
 * time, so that each call gets whole blocks with the one chroma row they share. Strides are signed
 * throughout, so the same arithmetic serves bottom-up planes. The only state is the row function
 * each conversion remembers after its first call.
 */
#include "stamping/pixel_conversion.h"

#include <cstddef>

#include "stamping/pixel_rows.h"

namespace {

// Nothing is scaled, so the sizes must be equal; once they are, testing one side for positive
// values covers the other. Strides and buffer lengths are not tested here and remain the caller's
// duty.
bool ConvertibleSize(std::int32_t width, std::int32_t height, std::int32_t destinationWidth,
                     std::int32_t destinationHeight) {
    return width == destinationWidth && height == destinationHeight && width > 0 && height > 0;
}

// The rows convert width / 2 pairs, which is how an odd width leaves its last column alone.
template <class RowFunction>
void ConvertRows(RowFunction row, const std::uint8_t* source, std::int32_t width, std::int32_t height,
                 std::int32_t sourceStride, std::uint8_t* destination, std::int32_t destinationStride) {
    for (std::int32_t y = 0; y < height; ++y) {
        // The row index is widened first, so the offset is worked out at pointer width. With a
        // stride of -1280, row 2 starts 2560 bytes before row 0.
        row(source + static_cast<std::ptrdiff_t>(y) * sourceStride,
            destination + static_cast<std::ptrdiff_t>(y) * destinationStride, width);
    }
}

// The byte at column `x` (in pixels of `pixelBytes`) of row `y`.
std::uint8_t* At(PlaneView plane, std::int32_t x, std::int32_t y, std::int32_t pixelBytes) {
    // With a stride of 1280 and 2 bytes a pixel, column 10 of row 3 is at byte 3 * 1280 + 20 =
    // 3860. No bounds are tested.
    return plane.top + static_cast<std::ptrdiff_t>(y) * plane.stride + static_cast<std::ptrdiff_t>(x) * pixelBytes;
}

// Packed rows of `pixelBytes` a pixel on one side, 32-bit rows on the other.
template <class RowFunction>
void ConvertPackedRectangle(RowFunction row, PlaneView source, std::int32_t sourcePixelBytes, PlaneView destination,
                            std::int32_t destinationPixelBytes, const PixelRect& rectangle) {
    if (rectangle.Empty()) return;
    // The same column and row index both planes; only pixel size and stride differ. A YUY2
    // rectangle with left 10 starts 20 bytes into its frame row and 40 bytes into its surface row.
    // An odd left would start in the middle of a macropixel and take Y1, V for Y0, U.
    ConvertRows(row, At(source, rectangle.left, rectangle.top, sourcePixelBytes), rectangle.right - rectangle.left,
                rectangle.bottom - rectangle.top, source.stride,
                At(destination, rectangle.left, rectangle.top, destinationPixelBytes), destination.stride);
}

// The two picture rows from `y` (even) of the rectangle, and the chroma row they share, in each plane.
Yuv420Rows Yuv420RowsAt(const Yuv420Planes& frame, bool interleaved, const PixelRect& rectangle, std::int32_t y) {
    // Exact only for even edges: left 10 and y 4 give chroma column 5 of chroma row 2, which is
    // byte 10 of an interleaved row and byte 5 of a separate one.
    const std::int32_t chromaX = rectangle.left / 2;
    return {At(frame.y, rectangle.left, y, 1), At(frame.y, rectangle.left, y + 1, 1),
            At(frame.u, chromaX, y / 2, interleaved ? 2 : 1), interleaved ? nullptr : At(frame.v, chromaX, y / 2, 1)};
}

ArgbRows ArgbRowsAt(PlaneView surface, const PixelRect& rectangle, std::int32_t y) {
    return {At(surface, rectangle.left, y, 4), At(surface, rectangle.left, y + 1, 4)};
}

// Pairs of rows; an odd last row of a rectangle that breaks the alignment is left alone.
void ConvertYuv420RectangleToArgb(Yuv420ToArgbRowFunction row, bool interleaved, const Yuv420Planes& frame,
                                  const PixelRect& rectangle, PlaneView surface) {
    // Top 4 and bottom 8 give the pairs at 4 and 6; bottom 7 gives only the pair at 4. A rectangle
    // without rows never enters the loop.
    for (std::int32_t y = rectangle.top; y + 1 < rectangle.bottom; y += 2) {
        row(Yuv420RowsAt(frame, interleaved, rectangle, y), ArgbRowsAt(surface, rectangle, y),
            rectangle.right - rectangle.left);
    }
}

// Each whole block gets new luma and chroma, whether or not its pixels were drawn on, so the
// rounding of the round trip reaches all of them.
void ConvertArgbRectangleToYuv420(ArgbToYuv420RowFunction row, bool interleaved, PlaneView surface,
                                  const PixelRect& rectangle, const Yuv420Planes& frame) {
    for (std::int32_t y = rectangle.top; y + 1 < rectangle.bottom; y += 2) {
        row(ArgbRowsAt(surface, rectangle, y), Yuv420RowsAt(frame, interleaved, rectangle, y),
            rectangle.right - rectangle.left);
    }
}

// The widest variant's row of the conversion, chosen on the first call.
template <auto kRow>
auto FastestRow() {
    // Each kRow has its own static, initialised once even when threads race for the first call.
    // The list has at least the reference entry, so back() is valid.
    static const auto row = SupportedPixelRowVariants().back().*kRow;
    return row;
}

}  // namespace

void ConvertYuy2ToArgb(const std::uint8_t* source, std::int32_t width, std::int32_t height, std::int32_t sourceStride,
                       std::uint8_t* destination, std::int32_t destinationWidth, std::int32_t destinationHeight,
                       std::int32_t destinationStride) {
    if (!ConvertibleSize(width, height, destinationWidth, destinationHeight)) return;
    // One width and height are enough from here on, since the check has shown both sides equal.
    ConvertRows(FastestRow<&PixelRowVariant::yuy2ToArgb>(), source, width, height, sourceStride, destination,
                destinationStride);
}

void ConvertArgbToYuy2(const std::uint8_t* source, std::int32_t width, std::int32_t height, std::int32_t sourceStride,
                       std::uint8_t* destination, std::int32_t destinationWidth, std::int32_t destinationHeight,
                       std::int32_t destinationStride) {
    if (!ConvertibleSize(width, height, destinationWidth, destinationHeight)) return;
    ConvertRows(FastestRow<&PixelRowVariant::argbToYuy2>(), source, width, height, sourceStride, destination,
                destinationStride);
}

// The numbers are bytes a pixel and must follow the order of the planes, so they swap on the way
// back. No picture size is passed, so a rectangle outside the picture is not noticed.
void ConvertYuy2RectangleToArgb(PlaneView frame, const PixelRect& rectangle, PlaneView surface) {
    ConvertPackedRectangle(FastestRow<&PixelRowVariant::yuy2ToArgb>(), frame, 2, surface, 4, rectangle);
}

void ConvertArgbRectangleToYuy2(PlaneView surface, const PixelRect& rectangle, PlaneView frame) {
    ConvertPackedRectangle(FastestRow<&PixelRowVariant::argbToYuy2>(), surface, 4, frame, 2, rectangle);
}

// UYVY has the geometry of YUY2; only the byte order inside a macropixel differs, and that is the
// row function's concern.
void ConvertUyvyRectangleToArgb(PlaneView frame, const PixelRect& rectangle, PlaneView surface) {
    ConvertPackedRectangle(FastestRow<&PixelRowVariant::uyvyToArgb>(), frame, 2, surface, 4, rectangle);
}

void ConvertArgbRectangleToUyvy(PlaneView surface, const PixelRect& rectangle, PlaneView frame) {
    ConvertPackedRectangle(FastestRow<&PixelRowVariant::argbToUyvy>(), surface, 4, frame, 2, rectangle);
}

// The flag must match the row function: with false, the chroma address would advance one byte a
// block instead of two, and a V address would be formed from the plane NV12 leaves unused.
void ConvertNv12RectangleToArgb(const Yuv420Planes& frame, const PixelRect& rectangle, PlaneView surface) {
    ConvertYuv420RectangleToArgb(FastestRow<&PixelRowVariant::nv12ToArgb>(), true, frame, rectangle, surface);
}

void ConvertArgbRectangleToNv12(PlaneView surface, const PixelRect& rectangle, const Yuv420Planes& frame) {
    ConvertArgbRectangleToYuv420(FastestRow<&PixelRowVariant::argbToNv12>(), true, surface, rectangle, frame);
}

void ConvertI420RectangleToArgb(const Yuv420Planes& frame, const PixelRect& rectangle, PlaneView surface) {
    ConvertYuv420RectangleToArgb(FastestRow<&PixelRowVariant::i420ToArgb>(), false, frame, rectangle, surface);
}

void ConvertArgbRectangleToI420(PlaneView surface, const PixelRect& rectangle, const Yuv420Planes& frame) {
    ConvertArgbRectangleToYuv420(FastestRow<&PixelRowVariant::argbToI420>(), false, surface, rectangle, frame);
}

// The reference row takes pixels singly, so odd edges and widths convert in full here.
void ConvertXrgbRectangleToArgb(PlaneView frame, const PixelRect& rectangle, PlaneView surface) {
    ConvertPackedRectangle(FastestRow<&PixelRowVariant::xrgbToArgb>(), frame, 4, surface, 4, rectangle);
}

void ConvertArgbRectangleToXrgb(PlaneView surface, const PixelRect& rectangle, PlaneView frame) {
    ConvertPackedRectangle(FastestRow<&PixelRowVariant::argbToXrgb>(), surface, 4, frame, 4, rectangle);
}
