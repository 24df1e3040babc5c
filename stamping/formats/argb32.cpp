// ARGB32: B, G, R and straight alpha; drawn where it lies on a 32bpp ARGB bitmap, so GDI+ composites each stamp
// over the frame's own alpha (source over: the result's alpha is As + Ad x (1 - As), its colour the blend of both
// weighed by their alphas).
#include "stamping/formats/frame_formats.h"

const PixelLayout kArgb32Layout = {
    "ARGB32", &MEDIASUBTYPE_ARGB32, true, 1, {{4, 0, 0}}, 1, kPixelFormat32bppARGB, nullptr, nullptr, true,
};
