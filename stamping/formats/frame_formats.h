// The frame formats the pass takes, as data: each pixel layout in a file of its own (rgb24.cpp, nv12.cpp, ...)
// with its planes, its rules and either the pixel format GDI+ draws on it with where it lies or its pair of
// rectangle conversions to and from the 32-bit drawing surface, and one table that pairs each layout with the video
// format blocks it arrives in. The classification and the frame pass read only this table; a new format adds a
// layout file and its rows to the table, and nothing in the pass.
#pragma once

#include "framework/platform/streaming.h"
#include "stamping/pixel_conversion.h"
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
    bool opaque = true;  // false for a frame with alpha of its own (SurfacePixels)
};

// How a plane samples the picture: the bytes of a sample, and the log2 of the pixels one sample covers across and
// down (a YUY2 macropixel is a sample of 4 bytes over 2 x 1 pixels; NV12's chroma plane has samples of 2 bytes over
// 2 x 2 pixels).
struct PlaneSampling {
    std::int32_t sampleBytes;
    std::int32_t xShift;
    std::int32_t yShift;
};

// The planes of a frame, in the order they lie in memory, each at the picture's top-left pixel and top row first.
struct FramePlanes {
    PlaneView plane[3];
};

// Converts the pixels of `rect` between a frame's planes and the 32-bit surface over the same picture (B, G, R, A,
// top row first). The rectangle is aligned to the layout's blocks and lies within the block-aligned picture;
// nothing outside it is read or written.
using ToSurfaceFunction = void (*)(const FramePlanes& frame, const PixelRect& rect, PlaneView surface);
using FromSurfaceFunction = void (*)(PlaneView surface, const PixelRect& rect, const FramePlanes& frame);

// One pixel layout. A layout the drawing library can draw on directly gives its pixel format, and no conversions;
// any other is drawn on through the 32-bit work surface and gives both conversions.
struct PixelLayout {
    const char* name;  // as the subtype is known: "NV12", "RGB24"
    const GUID* subtype;
    // RGB rows run bottom-up when biHeight is positive and top-down when it is negative; YUV frames are always
    // top-down, whatever the sign.
    bool rgb;
    // Planes one after the other from the buffer's start, each row of a plane `rowAlignment` bytes aligned, rows of
    // biWidth pixels.
    std::int32_t planeCount;
    PlaneSampling planes[3];
    std::int32_t rowAlignment;
    GpPixelFormat inPlaceFormat;  // nonzero: drawn on plane 0 where it lies
    ToSurfaceFunction toSurface;
    FromSurfaceFunction fromSurface;
    // Drawn in place over alpha of the frame's own, which the library composites over (ARGB32).
    bool ownAlpha = false;

    // The pixels of the smallest rectangle a conversion can take: every rectangle converted is aligned to these.
    std::int32_t BlockWidth() const;
    std::int32_t BlockHeight() const;
};

// The layouts, one file each (I420 and IYUV are one layout under two names, beside YV12 in i420.cpp).
extern const PixelLayout kRgb24Layout;
extern const PixelLayout kYuy2Layout;
extern const PixelLayout kUyvyLayout;
extern const PixelLayout kRgb32Layout;
extern const PixelLayout kArgb32Layout;
extern const PixelLayout kNv12Layout;
extern const PixelLayout kI420Layout;
extern const PixelLayout kIyuvLayout;
extern const PixelLayout kYv12Layout;

// A row of the table: a layout in one kind of format block, the FrameFormat value that names the pair, the least
// block length, and where the block keeps its BITMAPINFOHEADER (rcSource starts both kinds of block).
struct FrameFormatEntry {
    FrameFormat value;
    const PixelLayout* layout;
    const GUID* formatType;
    ULONG minimumBlockLength;
    std::size_t headerOffset;
};

// The rows in the order the filter prefers them: the formats of today first.
std::span<const FrameFormatEntry> FrameFormatTable();

// What the pass needs to know of a frame: its table row (null for a type not taken) and, when the pass can stamp
// such frames, where the picture lies in the buffer.
//
// The picture is rcSource where it is set and biWidth x |biHeight| where it is not; strides come from biWidth and
// the layout's rules; stamps are placed as fractions of the picture, never of the stride.
struct FrameGeometry {
    const FrameFormatEntry* entry = nullptr;
    // Zero unless the frames can be stamped: see DescribeFrame.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The picture rounded up to the layout's blocks, still within the frame: a conversion may take the blocks
    // that the picture's last column or row only partly fills.
    std::int32_t alignedWidth = 0;
    std::int32_t alignedHeight = 0;
    // The bytes the buffer must hold, and each plane's first picture byte from the buffer's start with its stride.
    std::int64_t frameBytes = 0;
    std::int64_t planeOffset[3] = {};
    std::int32_t planeStride[3] = {};

    FrameFormat Format() const { return entry == nullptr ? kFrameFormatNone : entry->value; }
    bool CanStamp() const { return entry != nullptr && width > 0 && height > 0; }
    FramePlanes PlanesIn(BYTE* buffer) const;
};

// Video whose subtype and format type are a row of the table, with a block of at least that row's length: S_OK
// and the row, whatever the block's fields say. Anything else, a type that announces a block without one
// included: VFW_E_TYPE_NOT_ACCEPTED and an empty geometry.
//
// The picture's place is filled in only for frames the pass can stamp: a width and height of at least a pixel
// that the layout can divide into its blocks, a picture within the frame starting on a block, and a frame whose
// bytes 32 bits can count. Others are delivered untouched.
HRESULT DescribeFrame(const AM_MEDIA_TYPE* type, FrameGeometry* geometry);
