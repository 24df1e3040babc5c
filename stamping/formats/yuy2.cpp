// YUY2: packed 4:2:2, macropixels Y0, U, Y1, V over two pixels, top row first. Drawn on through the 32-bit surface,
// one rectangle at a time; a pair of pixels shares its chroma, so rectangles start and end on even columns.
#include "stamping/formats/frame_formats.h"

namespace {

void ToSurface(const FramePlanes& frame, const PixelRect& rect, PlaneView surface) {
    ConvertYuy2RectangleToArgb(frame.plane[0], rect, surface);
}

void FromSurface(PlaneView surface, const PixelRect& rect, const FramePlanes& frame) {
    ConvertArgbRectangleToYuy2(surface, rect, frame.plane[0]);
}

}  // namespace

const PixelLayout kYuy2Layout = {
    "YUY2", &MEDIASUBTYPE_YUY2, false, 1, {{4, 1, 0}}, 1, 0, ToSurface, FromSurface,
};
