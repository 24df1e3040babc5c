// RGB24: 3 bytes a pixel (B, G, R), rows padded to four bytes; drawn where it lies.
#include "stamping/formats/frame_format.h"

extern const FrameFormatEntry kRgb24Format = {
    "RGB24", &MEDIASUBTYPE_RGB24, true, 1, {{3, 0, 0}}, 4, kPixelFormat24bppRGB, nullptr, nullptr,
};
