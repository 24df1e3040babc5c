// UYVY: packed 4:2:2 like YUY2 with the bytes of each pair swapped, U, Y0, V, Y1; converted through the surface.
#include "stamping/formats/frame_format.h"

namespace {

void ToSurface(const FramePlanes& frame, const PixelRectangle& rectangle, PlaneView surface) {
    ConvertUyvyRectangleToArgb(frame.plane[0], rectangle, surface);
}

void FromSurface(PlaneView surface, const PixelRectangle& rectangle, const FramePlanes& frame) {
    ConvertArgbRectangleToUyvy(surface, rectangle, frame.plane[0]);
}

}  // namespace

extern const FrameFormatEntry kUyvyFormat = {
    "UYVY", &MEDIASUBTYPE_UYVY, false, 1, {{4, 1, 0}}, 1, 0, ToSurface, FromSurface,
};
