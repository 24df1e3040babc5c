// RGB32: B, G, R and a fourth byte that is not alpha and must come back as it was. GDI+ drawing on a 32bpp RGB
// bitmap writes that byte, so the frame goes through the surface: B, G, R over, alpha opaque, and only B, G, R back.
#include "stamping/formats/frame_formats.h"

namespace {

void ToSurface(const FramePlanes& frame, const PixelRect& rect, PlaneView surface) {
    ConvertXrgbRectangleToArgb(frame.plane[0], rect, surface);
}

void FromSurface(PlaneView surface, const PixelRect& rect, const FramePlanes& frame) {
    ConvertArgbRectangleToXrgb(surface, rect, frame.plane[0]);
}

}  // namespace

const PixelLayout kRgb32Layout = {
    "RGB32", &MEDIASUBTYPE_RGB32, true, 1, {{4, 0, 0}}, 1, 0, ToSurface, FromSurface,
};
