// The records in which stamp settings travel to and from hosts. Their byte layouts bind: hosts compiled against
// the public header exchange them with the filter as they stand.
#pragma once

#include <cstddef>
#include <cstdint>

// A position as fractions of the frame width and height, (0, 0) at the picture's top-left corner.
struct StampPosition {
    float x;
    float y;
};

// A dot's fill colour (32-bit ARGB, alpha in the top byte) and its size in pixels.
struct DotAppearance {
    std::uint32_t colour;
    std::int32_t width;
    std::int32_t height;
};

// Font settings of a text or clock stamp. faceName is null-terminated within its 260 code units; style holds
// GDI+ font style bits (1 bold, 2 italic, 4 underline, 8 strikeout); size is the em size without a unit (the
// stamp reads it as points); renderingHint is a GDI+ text rendering hint (0 to 5); alignment is 0 near,
// 1 centre, 2 far.
struct StampFontInfo {
    char16_t faceName[260];
    std::int32_t style;
    float size;
    std::uint32_t colour;
    std::int32_t renderingHint;
    std::int32_t alignment;
};

static_assert(sizeof(StampPosition) == 8 && offsetof(StampPosition, y) == 4);
static_assert(sizeof(DotAppearance) == 12 && offsetof(DotAppearance, width) == 4 &&
              offsetof(DotAppearance, height) == 8);
static_assert(sizeof(StampFontInfo) == 540 && offsetof(StampFontInfo, style) == 520 &&
              offsetof(StampFontInfo, size) == 524 && offsetof(StampFontInfo, colour) == 528 &&
              offsetof(StampFontInfo, renderingHint) == 532 && offsetof(StampFontInfo, alignment) == 536);
