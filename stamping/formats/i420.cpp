// I420 (also named IYUV) and YV12: planar 4:2:0, the Y plane then two chroma planes of a byte for every 2 x 2
// block, U before V in I420 and V before U in YV12; converted through the surface in whole blocks.
#include "stamping/formats/frame_formats.h"

namespace {

Yuv420Planes UBeforeV(const FramePlanes& frame) { return {frame.plane[0], frame.plane[1], frame.plane[2]}; }
Yuv420Planes VBeforeU(const FramePlanes& frame) { return {frame.plane[0], frame.plane[2], frame.plane[1]}; }

template <Yuv420Planes (*kPlanes)(const FramePlanes&)>
void ToSurface(const FramePlanes& frame, const PixelRect& rect, PlaneView surface) {
    ConvertI420RectangleToArgb(kPlanes(frame), rect, surface);
}

template <Yuv420Planes (*kPlanes)(const FramePlanes&)>
void FromSurface(PlaneView surface, const PixelRect& rect, const FramePlanes& frame) {
    ConvertArgbRectangleToI420(surface, rect, kPlanes(frame));
}

constexpr PlaneSampling kLuma{1, 0, 0};
constexpr PlaneSampling kChroma{1, 1, 1};

}  // namespace

const PixelLayout kI420Layout = {
    "I420", &MEDIASUBTYPE_I420, false, 3, {kLuma, kChroma, kChroma}, 1, 0, ToSurface<UBeforeV>, FromSurface<UBeforeV>,
};
const PixelLayout kIyuvLayout = {
    "IYUV", &MEDIASUBTYPE_IYUV, false, 3, {kLuma, kChroma, kChroma}, 1, 0, ToSurface<UBeforeV>, FromSurface<UBeforeV>,
};
const PixelLayout kYv12Layout = {
    "YV12", &MEDIASUBTYPE_YV12, false, 3, {kLuma, kChroma, kChroma}, 1, 0, ToSurface<VBeforeU>, FromSurface<VBeforeU>,
};
