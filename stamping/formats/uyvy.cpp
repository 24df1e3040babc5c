// UYVY: packed 4:2:2 like YUY2 with the bytes of each pair swapped, U, Y0, V, Y1; converted through the surface.
#include "stamping/formats/frame_formats.h"

namespace {

void ToSurface(const FramePlanes& frame, const PixelRect& rect, PlaneView surface) {
    ConvertUyvyRectangleToArgb(frame.plane[0], rect, surface);
}

void FromSurface(PlaneView surface, const PixelRect& rect, const FramePlanes& frame) {
    ConvertArgbRectangleToUyvy(surface, rect, frame.plane[0]);
}

}  // namespace

const PixelLayout kUyvyLayout = {
    "UYVY", &MEDIASUBTYPE_UYVY, false, 1, {{4, 1, 0}}, 1, 0, ToSurface, FromSurface,
};
