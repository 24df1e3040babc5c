// A frame format that the pass stamps: the media subtype that names it, how its frames lie in a sample's buffer,
// and how GDI+ reaches them. A format is either drawn where it lies (a bitmap of its own pixel format over the
// frame) or drawn through the 32-bit surface: a rectangle of the frame converted to the surface and back.
//
// Each format is one file of this folder defining its entry, and one line of the table in frame_formats.cpp; code
// outside the folder works through the entry and never branches on a format.
#pragma once

#include "framework/platform/streaming.h"
#include "stamping/pixel_conversion.h"
#include "stamps/drawing/gdiplus_api.h"

#include <cstdint>
#include <span>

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

using ToSurfaceFunction = void (*)(const FramePlanes& frame, const PixelRectangle& rectangle, PlaneView surface);
using FromSurfaceFunction = void (*)(PlaneView surface, const PixelRectangle& rectangle, const FramePlanes& frame);

struct FrameFormatEntry {
    const char* name;  // as the subtype is known: "NV12", "RGB24"
    const GUID* subtype;
    // RGB rows run bottom-up when biHeight is positive and top-down when it is negative; YUV frames are always
    // top-down, whatever the sign.
    bool rgb;
    // Planes one after the other from the buffer's start, each row of a plane `rowAlignment` bytes aligned.
    std::int32_t planeCount;
    PlaneSampling planes[3];
    std::int32_t rowAlignment;
    // Nonzero: GDI+ draws on plane 0 where it lies, with this pixel format; the conversions are then unused.
    GpPixelFormat inPlaceFormat;
    ToSurfaceFunction toSurface;
    FromSurfaceFunction fromSurface;

    // The pixels of the smallest rectangle a conversion can take: every rectangle is aligned to these.
    std::int32_t BlockWidth() const;
    std::int32_t BlockHeight() const;
};

// Every format the filter takes, in the order the filter prefers them.
std::span<const FrameFormatEntry* const> FrameFormats();

// The entry of a video media type with a VIDEOINFOHEADER (at least 88 bytes) or VIDEOINFOHEADER2 (at least 112
// bytes) block that is there, or null. The fields of the block are not examined.
const FrameFormatEntry* FindFrameFormat(const AM_MEDIA_TYPE& type);
