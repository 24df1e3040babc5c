/*
 * Checks text styles, computes how far they reach beyond the text, and draws text with a box,
 * outline and shadow through GDI+. DrawStyledText first has MakeStyleParts create every brush, pen
 * and path, and only then paints from back to front. Whether a part is shown is decided by
 * BoxShown, OutlineShown and ShadowShown alone, which creation, painting and ExtentAroundText all
 * ask. They have to agree: painting relies on the parts having been made, and the caller sizes its
 * layer and bounds by the extent.
 */
#include "stamps/text_style.h"

#include "stamps/drawing/drawing_surface.h"

#include <algorithm>
#include <cstdlib>

namespace {

// These limits also bound the extent: with outline and shadow at their largest, the glyphs reach 1
// + 64 + 64 = 129 pixels to one side.
constexpr LONG kMaxPadding = 256;
constexpr LONG kMaxOutline = 64;
constexpr LONG kMaxShadowOffset = 64;
// Anti-aliased edges of glyphs and outlines spill over into one more pixel.
constexpr std::int32_t kEdgeSpill = 1;

// True for any alpha above zero, so a half-transparent colour counts as shown as well.
bool Opaque(DWORD colour) { return (colour >> 24) != 0; }

// The shadow is the glyphs (with their outline) moved by the offset.
GpRectF Offset(const GpRectF& layout, const StampTextStyle& style) {
    return {layout.x + static_cast<float>(style.shadowOffsetX), layout.y + static_cast<float>(style.shadowOffsetY),
            layout.width, layout.height};
}

float EmPixels(GpGraphics* graphics, const TextFont& font) {
    if (font.unit != kUnitPoint) return font.size;
    float dpi = 96.0f;
    // 96 is set again in case the call changed dpi, and the negated test also rejects a NaN. At 96
    // dpi, 12 points become 12 * 96 / 72 = 16 pixels.
    if (GdipGetDpiY(graphics, &dpi) != kGpOk || !(dpi > 0)) dpi = 96.0f;
    return font.size * dpi / 72.0f;
}

// The glyph outlines of the text, as GdipDrawString would place them.
bool MakeTextPath(GpGraphics* graphics, const char16_t* text, const TextFont& font, const GpRectF& layout,
                  const GpStringFormat* format, PathHolder& path) {
    FontFamilyHolder family;
    if (GdipGetFamily(font.font, family.put()) != kGpOk) return false;
    if (GdipCreatePath(kFillModeAlternate, path.put()) != kGpOk) return false;
    // GDI+ builds a path from family, style and em size rather than from a font object, hence the
    // conversion to pixels. The length -1 means that the text is null-terminated.
    return GdipAddPathString(path.get(), AsPlatformText(text), -1, family.get(), font.style, EmPixels(graphics, font),
                             &layout, format) == kGpOk;
}

// A line reaching `reach` pixels outside the glyphs, with round joins: the pen is centred on the glyph edges, its
// inner half under the fill, and no miter spikes past the extent.
bool MakeOutlinePen(DWORD colour, LONG reach, PenHolder& pen) {
    // A reach of 3 needs a pen 6 wide: 3 pixels fall outside the glyph edge and 3 inside.
    return GdipCreatePen1(colour, 2.0f * static_cast<float>(reach), kUnitPixel, pen.put()) == kGpOk &&
           GdipSetPenLineJoin(pen.get(), kLineJoinRound) == kGpOk;
}

// Everything a styled text is drawn with, made before any of it is drawn; a part shown is made or the text fails.
struct StyleParts {
    GpRectF box = {};
    BrushHolder boxBrush;
    BrushHolder shadowBrush;
    PathHolder shadowPath;  // with an outline only: without, the shadow is the text drawn again
    PenHolder shadowPen;
    PathHolder path;
    PenHolder pen;
};

bool MakeStyleParts(GpGraphics* graphics, const char16_t* text, const TextFont& font, const GpRectF& layout,
                    const GpStringFormat* format, std::int32_t alignment, const StampTextStyle& style,
                    StyleParts& parts) {
    if (BoxShown(style) && !(MeasureTextBox(graphics, text, font.font, layout, alignment, &parts.box) &&
                             GdipCreateSolidFill(style.boxColour, parts.boxBrush.put()) == kGpOk)) {
        return false;
    }
    if (ShadowShown(style) && GdipCreateSolidFill(style.shadowColour, parts.shadowBrush.put()) != kGpOk) return false;
    // Paths and pens serve the outline only; without one, DrawStyledText draws text and shadow
    // with DrawText.
    if (!OutlineShown(style)) return true;
    if (ShadowShown(style) && !(MakeTextPath(graphics, text, font, Offset(layout, style), format, parts.shadowPath) &&
                                MakeOutlinePen(style.shadowColour, style.outlineWidth, parts.shadowPen))) {
        return false;
    }
    return MakeTextPath(graphics, text, font, layout, format, parts.path) &&
           MakeOutlinePen(style.outlineColour, style.outlineWidth, parts.pen);
}

// The line goes first so that the fill covers its inner half. In the reverse order the line would
// eat into the glyphs by its whole reach.
void FillOutlined(GpGraphics* graphics, GpPath* path, GpPen* line, GpBrush* fill) {
    GdipDrawPath(graphics, line, path);
    GdipFillPath(graphics, fill, path);
}

}  // namespace

HRESULT CheckTextStyle(const StampTextStyle& style) {
    const bool fits = style.boxPadding >= 0 && style.boxPadding <= kMaxPadding && style.outlineWidth >= 0 &&
                      style.outlineWidth <= kMaxOutline && std::abs(style.shadowOffsetX) <= kMaxShadowOffset &&
                      std::abs(style.shadowOffsetY) <= kMaxShadowOffset;
    return fits ? S_OK : E_INVALIDARG;
}

bool BoxShown(const StampTextStyle& style) { return Opaque(style.boxColour); }
bool OutlineShown(const StampTextStyle& style) { return Opaque(style.outlineColour) && style.outlineWidth > 0; }
bool ShadowShown(const StampTextStyle& style) { return Opaque(style.shadowColour); }
bool AnyStyleShown(const StampTextStyle& style) { return BoxShown(style) || OutlineShown(style) || ShadowShown(style); }

StyleExtent ExtentAroundText(const StampTextStyle& style) {
    StyleExtent extent;
    auto grow = [&extent](std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        extent.left = std::max(extent.left, left);
        extent.top = std::max(extent.top, top);
        extent.right = std::max(extent.right, right);
        extent.bottom = std::max(extent.bottom, bottom);
    };
    if (BoxShown(style)) grow(style.boxPadding, style.boxPadding, style.boxPadding, style.boxPadding);
    // Glyphs may overhang their measured box by an anti-aliased pixel; an outline adds its reach to that.
    const std::int32_t glyphs = kEdgeSpill + (OutlineShown(style) ? style.outlineWidth : 0);
    if (OutlineShown(style)) grow(glyphs, glyphs, glyphs, glyphs);
    if (ShadowShown(style)) {
        const std::int32_t dx = style.shadowOffsetX, dy = style.shadowOffsetY;
        // An outline of 2 makes glyphs 3; a shadow offset of (5, -3) then asks for left -2, top 6,
        // right 8 and bottom 0. As grow only ever raises a side, the outline's 3 stays on the left
        // and bottom, giving 3, 6, 8, 3.
        grow(glyphs - dx, glyphs - dy, glyphs + dx, glyphs + dy);
    }
    return extent;
}

bool MeasureTextBox(GpGraphics* graphics, const char16_t* text, const GpFont* font, const GpRectF& layout,
                    std::int32_t alignment, GpRectF* box) {
    // A format of its own leaves the caller's alignment untouched. The rendering hint is taken as
    // set on the graphics, which DrawDirectly does beforehand.
    StringFormatHolder nearFormat;
    if (GdipCreateStringFormat(0, 0, nearFormat.put()) != kGpOk) return false;
    if (MeasureText(graphics, text, font, layout, nearFormat.get(), box) != kGpOk) return false;
    if (alignment == kStringAlignmentCenter) box->x -= box->width / 2;
    if (alignment == kStringAlignmentFar) box->x -= box->width;
    return true;
}

void DrawStyledText(GpGraphics* graphics, const char16_t* text, const TextFont& font, const GpRectF& layout,
                    const GpStringFormat* format, std::int32_t alignment, GpBrush* fill, const StampTextStyle& style) {
    StyleParts parts;
    if (!MakeStyleParts(graphics, text, font, layout, format, alignment, style, parts)) return;
    if (BoxShown(style)) {
        const float padding = static_cast<float>(style.boxPadding);
        // The padding counts on both sides: a 50 by 18 box with padding 4 is filled as 58 by 26.
        GdipFillRectangle(graphics, parts.boxBrush.get(), parts.box.x - padding, parts.box.y - padding,
                          parts.box.width + 2 * padding, parts.box.height + 2 * padding);
    }
    if (!OutlineShown(style)) {
        if (ShadowShown(style)) {
            DrawText(graphics, text, font.font, Offset(layout, style), format, parts.shadowBrush.get());
        }
        DrawText(graphics, text, font.font, layout, format, fill);
        return;
    }
    // The shadow's line and fill are both finished before the text's own path starts, so no part
    // of the shadow covers the text.
    if (ShadowShown(style)) {
        FillOutlined(graphics, parts.shadowPath.get(), parts.shadowPen.get(), parts.shadowBrush.get());
    }
    FillOutlined(graphics, parts.path.get(), parts.pen.get(), fill);
}
