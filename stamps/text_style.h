// How a caption or a clock stands out from the picture: a box behind the text's measured box, an outline around
// the glyphs drawn from their text path, and a shadow beneath them (StampTextStyle of the public header). With
// every part off the text is drawn exactly as a plain text stamp draws it.
#pragma once

#include "stamps/drawing/gdiplus_holders.h"
#include "stamps/stamp_records.h"

#include <cstdint>

// E_INVALIDARG for a padding, outline width or shadow offset outside the ranges of the public header.
HRESULT CheckTextStyle(const StampTextStyle& style);

bool BoxShown(const StampTextStyle& style);
bool OutlineShown(const StampTextStyle& style);
bool ShadowShown(const StampTextStyle& style);
bool AnyStyleShown(const StampTextStyle& style);

// Whole pixels the styles may reach beyond the text's measured box on each side, anti-aliased edges included.
struct StyleExtent {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const StyleExtent&) const = default;
};
StyleExtent ExtentAroundText(const StampTextStyle& style);

// The font a text is drawn in, as the text path needs it: the path is built from the family at an em size in
// pixels of the surface.
struct TextFont {
    GpFont* font = nullptr;
    std::int32_t style = 0;  // GDI+ font style bits
    float size = 0;          // em size in `unit`
    std::int32_t unit = 0;   // kUnitPixel or kUnitPoint
};

// The box GDI+ measures for the text laid out at `layout` (a point: width and height 0) with that alignment. The
// text is measured from the point and the box then placed by the alignment, as the drawing places the text:
// a library may ignore the alignment when it measures for a layout of no width. False when it cannot measure.
bool MeasureTextBox(GpGraphics* graphics, const char16_t* text, const GpFont* font, const GpRectF& layout,
                    std::int32_t alignment, GpRectF* box);

// Draws the text with its styles: the box, then the shadow, then the outline, then the glyphs in `fill`. With an
// outline the glyphs are filled from the same path as the outline, so the two meet exactly; without one they are
// drawn as a plain text stamp draws them. Every part is made before anything is drawn: when one cannot be made,
// nothing is drawn, so a frame shows the whole stamp or none of it.
void DrawStyledText(GpGraphics* graphics, const char16_t* text, const TextFont& font, const GpRectF& layout,
                    const GpStringFormat* format, std::int32_t alignment, GpBrush* fill, const StampTextStyle& style);
