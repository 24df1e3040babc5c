// The conversions between YUV frames and 32-bit B, G, R, A frames (PixelFormat32bppARGB) that let stamps draw on
// YUV video: fixed-point BT.601 studio range (luma 16..235, chroma 16..240 around 128), a chroma sample from the
// average of the two pixels (4:2:2) or the four pixels (4:2:0) it stands for. First the YUY2 frame functions, then
// the rectangle functions of every format drawn through the surface.
//
// The two frame functions take the same eight arguments: the source's first row, its width and height in pixels, its
// stride in bytes, then the destination's first row, width, height and stride. Rows are processed first in memory to
// last; a negative stride walks a bottom-up frame. The caller owns both buffers and makes them large enough for height
// rows of the given strides; the routines allocate nothing, keep no state and write nothing outside the row image data
// (the bytes between one row's image data and the next row are neither read nor written).
//
// Nothing at all is read or written when the destination's size differs from the source's, or when the width or
// height is zero or negative.
//
// An odd width converts the even part: width / 2 pixel pairs per row, exactly the bytes a width one less would
// touch. The last column has no partner to share its chroma with, so its bytes in the destination keep whatever they
// held (4 bytes of a 32-bit row, the last 2 bytes of a YUY2 row) and its source bytes are not read.
#pragma once

#include <cstdint>

#include "stamps/pixel_rect.h"

// source: rows of YUY2 macropixels Y0, U, Y1, V (2 bytes a pixel); destination: B, G, R, A with A = 255.
void ConvertYuy2ToArgb(const std::uint8_t* source, std::int32_t width, std::int32_t height, std::int32_t sourceStride,
                       std::uint8_t* destination, std::int32_t destinationWidth, std::int32_t destinationHeight,
                       std::int32_t destinationStride);

// source: B, G, R, A (alpha ignored); destination: YUY2, each pair's chroma the average of its two pixels.
void ConvertArgbToYuy2(const std::uint8_t* source, std::int32_t width, std::int32_t height, std::int32_t sourceStride,
                       std::uint8_t* destination, std::int32_t destinationWidth, std::int32_t destinationHeight,
                       std::int32_t destinationStride);

// Rectangles of a frame to the 32-bit drawing surface and back, for every format that is stamped through a surface.
// The frame's planes and the surface cover the same picture: a rectangle converts the frame's pixels at (x, y) to
// the surface's pixels at (x, y) and back, and nothing outside it is read or written in either. The rectangle must
// lie within the picture and be aligned to the format's block: even left edge and width for 4:2:2, and even top
// edge and height as well for 4:2:0 (a block's chroma is the average of its pixels, so a rectangle cutting through
// blocks would change pixels outside it). An empty rectangle converts nothing.

// A plane: the first byte of its top picture row and the bytes from one row to the next below it (negative for a
// bottom-up plane).
struct PlaneView {
    std::uint8_t* top;
    std::int32_t stride;
};

// The planes of a 4:2:0 frame: the Y plane, and for NV12 the interleaved U, V plane in u (v unused); for I420 the U
// and V planes (YV12 hands its planes over in the same roles). The chroma planes have a row for every two rows and a
// sample for every two pixels.
struct Yuv420Planes {
    PlaneView y, u, v;
};

void ConvertYuy2RectangleToArgb(PlaneView frame, const PixelRect& rectangle, PlaneView surface);
void ConvertArgbRectangleToYuy2(PlaneView surface, const PixelRect& rectangle, PlaneView frame);
void ConvertUyvyRectangleToArgb(PlaneView frame, const PixelRect& rectangle, PlaneView surface);
void ConvertArgbRectangleToUyvy(PlaneView surface, const PixelRect& rectangle, PlaneView frame);
void ConvertNv12RectangleToArgb(const Yuv420Planes& frame, const PixelRect& rectangle, PlaneView surface);
void ConvertArgbRectangleToNv12(PlaneView surface, const PixelRect& rectangle, const Yuv420Planes& frame);
void ConvertI420RectangleToArgb(const Yuv420Planes& frame, const PixelRect& rectangle, PlaneView surface);
void ConvertArgbRectangleToI420(PlaneView surface, const PixelRect& rectangle, const Yuv420Planes& frame);
// 32-bit B, G, R, X: to the surface with alpha 255; back with B, G, R only, the fourth byte of every pixel kept.
void ConvertXrgbRectangleToArgb(PlaneView frame, const PixelRect& rectangle, PlaneView surface);
void ConvertArgbRectangleToXrgb(PlaneView surface, const PixelRect& rectangle, PlaneView frame);
