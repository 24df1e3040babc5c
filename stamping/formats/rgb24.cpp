// RGB24: B, G, R a pixel, rows padded to four bytes, bottom-up or top-down. The drawing library draws on it where it
// lies.
#include "stamping/formats/frame_formats.h"

const PixelLayout kRgb24Layout = {
    "RGB24", &MEDIASUBTYPE_RGB24, true, 1, {{3, 0, 0}}, 4, kPixelFormat24bppRGB, nullptr, nullptr,
};
