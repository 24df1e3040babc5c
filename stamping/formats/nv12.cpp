// NV12: planar 4:2:0, the Y plane then one plane of U, V pairs, a pair for every 2 x 2 block; converted through the
// surface in whole blocks.
#include "stamping/formats/frame_formats.h"

namespace {

Yuv420Planes Planes(const FramePlanes& frame) { return {frame.plane[0], frame.plane[1], {}}; }

void ToSurface(const FramePlanes& frame, const PixelRect& rect, PlaneView surface) {
    ConvertNv12RectangleToArgb(Planes(frame), rect, surface);
}

void FromSurface(PlaneView surface, const PixelRect& rect, const FramePlanes& frame) {
    ConvertArgbRectangleToNv12(surface, rect, Planes(frame));
}

}  // namespace

const PixelLayout kNv12Layout = {
    "NV12", &MEDIASUBTYPE_NV12, false, 2, {{1, 0, 0}, {2, 1, 1}}, 1, 0, ToSurface, FromSurface,
};
