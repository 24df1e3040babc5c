// The frame formats the pass takes, as data: each pixel layout in a file of its own (rgb24.cpp, yuy2.cpp, ...)
// with its rules and its pair of rectangle conversions to and from the 32-bit drawing surface, and one table that
// pairs each layout with the video format blocks it arrives in. The classification and the frame pass read only
// this table; a new format adds a layout file and its rows to the table, and nothing in the pass.
#pragma once

#include "framework/platform/streaming.h"
#include "stamps/drawing/gdiplus_api.h"
#include "stamps/pixel_rect.h"

#include <cstdint>
#include <span>

// How a media type lays out its frames: 0 for a type the pass does not take, otherwise one row of the table.
using FrameFormat = std::int32_t;
constexpr FrameFormat kFrameFormatNone = 0;
constexpr FrameFormat kFrameFormatRgb24VideoInfo = 1;
constexpr FrameFormat kFrameFormatRgb24VideoInfo2 = 2;
constexpr FrameFormat kFrameFormatYuy2VideoInfo = 3;
constexpr FrameFormat kFrameFormatYuy2VideoInfo2 = 4;

// Memory a drawing surface is made over: the picture's top row, the step to the next row below it (negative for
// a bottom-up frame) and the drawing library's pixel format.
struct SurfaceMemory {
    BYTE* firstRow = nullptr;
    std::int32_t stride = 0;
    GpPixelFormat format = 0;
};

// Copies the pixels of `rect` between a frame (in its own layout) and the 32-bit surface of the same width and
// height (B, G, R, A, 4 x width bytes a row, top row first). The rectangle lies within the frame and its columns
// are aligned as the layout asks; nothing outside it is read or written.
using RectConversion = void (*)(BYTE* frame, BYTE* surface, std::int32_t width, std::int32_t height,
                                const PixelRect& rect);

// One pixel layout. A layout the drawing library can draw on directly gives `surfaceOverFrame`, and no
// conversions; any other is drawn on through the 32-bit work surface and gives both conversions.
struct PixelLayout {
    const char* name;
    const GUID* subtype;
    // Rectangles converted start and end on a multiple of this many columns (a YUY2 pair shares its chroma).
    std::int32_t columnAlignment;
    // The bytes a frame of that size occupies, or -1 when the layout cannot hold it within 31 bits (an odd YUY2
    // width, for one).
    std::int64_t (*frameBytes)(std::int32_t width, std::int32_t height);
    SurfaceMemory (*surfaceOverFrame)(BYTE* frame, std::int32_t width, std::int32_t height);
    RectConversion toSurface;    // frame -> 32-bit surface
    RectConversion fromSurface;  // 32-bit surface -> frame
};

// The layouts, one file each.
extern const PixelLayout kRgb24Layout;
extern const PixelLayout kYuy2Layout;

// A row of the table: a layout in one kind of format block, the FrameFormat value that names the pair, the least
// block length, and where the block keeps the BITMAPINFOHEADER's biWidth (biHeight follows it).
struct FrameFormatEntry {
    FrameFormat value;
    const PixelLayout* layout;
    const GUID* formatType;
    ULONG minimumBlockLength;
    std::size_t widthOffset;
};

std::span<const FrameFormatEntry> FrameFormatTable();

// What the pass needs to know of a connection: its table row (null for a type not taken) and the frame size as
// the format block gives it, unchecked.
struct FrameGeometry {
    const FrameFormatEntry* entry = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;

    FrameFormat Format() const { return entry == nullptr ? kFrameFormatNone : entry->value; }
};

// The geometry of video whose subtype and format type are a row of the table, with a block of at least that
// row's length: S_OK. Anything else, a type that announces a block without one included: VFW_E_TYPE_NOT_ACCEPTED
// and an empty geometry. The block's fields besides width and height are not examined.
HRESULT DescribeFrame(const AM_MEDIA_TYPE* type, FrameGeometry* geometry);
