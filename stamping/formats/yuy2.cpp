// YUY2: packed 4:2:2, macropixels Y0, U, Y1, V over two pixels; converted through the surface.
#include "stamping/formats/frame_format.h"

namespace {

void ToSurface(const FramePlanes& frame, const PixelRectangle& rectangle, PlaneView surface) {
    ConvertYuy2RectangleToArgb(frame.plane[0], rectangle, surface);
}

void FromSurface(PlaneView surface, const PixelRectangle& rectangle, const FramePlanes& frame) {
    ConvertArgbRectangleToYuy2(surface, rectangle, frame.plane[0]);
}

}  // namespace

extern const FrameFormatEntry kYuy2Format = {
    "YUY2", &MEDIASUBTYPE_YUY2, false, 1, {{4, 1, 0}}, 1, 0, ToSurface, FromSurface,
};
