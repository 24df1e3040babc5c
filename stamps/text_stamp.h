// A line of text in a font, colour, rendering quality and horizontal alignment of the host's choosing, drawn at
// the stamp's position. Out of the box it reads "Orvensoft" in 16-pixel "Arial", opaque red, anti-aliased,
// left-aligned.
#pragma once

#include "stamps/drawing/gdiplus_holders.h"
#include "stamps/drawing/pixel_layer.h"
#include "stamps/stamp.h"
#include "stamps/text_style.h"

#include <array>
#include <optional>

// Code units of a stamp's text field and of a face name field, terminator included.
constexpr std::size_t kStampTextCapacity = TessmarkTextCapacity;

class TextStamp : public Stamp {
public:
    TextStamp();
    // Releases the font and the brush.
    ~TextStamp() override;

    void Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) override;
    // The text's layout box as the drawing library measures it, widened by a margin for anti-aliasing, glyph
    // overhang and sub-pixel fringes. Measured anew only when the text, font, alignment, rendering hint, position
    // or frame size has changed since the last answer; the whole frame when the library cannot measure it.
    bool FrameBounds(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect* bounds) override;

    // Whether the next Draw with the settings of the last one composites the text from its layer: true once a draw
    // has shown that compositing gives the bytes that drawing directly gave, for exactly those settings.
    bool DrawsFromLayer() const { return layerKey_.has_value() && layerMatches_; }
    // The layer.
    void ReleaseCachedDrawing() override;

    // E_OUTOFMEMORY for no text, an empty text or one of 260 code units or more; the old text then stays.
    HRESULT SetText(const char16_t* text);
    // Copies the text and its terminator when its length is at most *count (the buffer holds *count + 1 code
    // units); E_OUTOFMEMORY and nothing written otherwise. The count is read, never written.
    HRESULT GetText(char16_t* buffer, const ULONG* count) const;
    HRESULT GetFont(StampFontInfo* info) const;
    // Takes size, colour, rendering hint and alignment whatever happens; the face and style only when a font can
    // be made of them (in points). Otherwise the face becomes "Arial" with the previous style and the result is
    // E_FAIL; a face name with no terminator in its field counts as a face that cannot be had.
    HRESULT SetFont(const StampFontInfo* info);

    // Box, outline and shadow; all off for a new stamp. E_INVALIDARG, changing nothing, for values out of range.
    // FrameBounds takes in whatever the styles draw.
    HRESULT SetStyle(const StampTextStyle& style);
    const StampTextStyle& Style() const { return textStyle_; }

    // Counts the changes of the text, so that whoever keeps a drawn copy of it knows when to draw it again.
    std::uint32_t TextVersion() const { return textVersion_; }

protected:
    // The stamp with another initial text and colour (the clock starts empty and white).
    TextStamp(const char16_t* initialText, GpArgb colour);

    std::array<char16_t, kStampTextCapacity> text_{};  // always null-terminated
    std::uint32_t textVersion_ = 0;                    // moves on with every change of `text_`

private:
    // What the measured bounds depend on besides the font, which counts through fontGeneration_.
    struct LayoutKey {
        std::array<char16_t, kStampTextCapacity> text;
        double left, top;
        std::int32_t frameWidth, frameHeight;
        std::int32_t alignment, renderingHint;
        std::uint32_t fontGeneration;
        std::uint32_t styleGeneration;
        bool operator==(const LayoutKey&) const = default;
    };

    LayoutKey KeyAt(double left, double top, std::int32_t frameWidth, std::int32_t frameHeight) const {
        return {text_,           left, top, frameWidth, frameHeight, alignment_, renderingHint_, fontGeneration_,
                styleGeneration_};
    }
    // Measures the text for the key when it was last measured for another.
    void MeasureFor(const LayoutKey& key, const GpRectF& layout);
    // Draws the text straight through the library.
    void DrawDirectly(GpGraphics* graphics, const GpRectF& layout);
    // A draw with settings not seen before: directly, and into the layer, which is then checked against it.
    void DrawAndLayer(DrawingSurface& surface, const GpRectF& layout);
    // The kept string format with this stamp's alignment, or null when it cannot be made.
    GpStringFormat* AlignedFormat();
    void MakeDefaultFont();
    // A font of the named face in points, as a copy of the first font made; the family and that font are
    // released. False, with `font_` empty, when the face or the font cannot be had.
    bool MakePointFont(const char16_t* face, float size, std::int32_t style);

    std::array<char16_t, kStampTextCapacity> faceName_{};  // null-terminated, zeros after the name
    std::int32_t style_ = kFontStyleRegular;
    float size_ = 16.0f;
    GpArgb colour_;
    std::int32_t renderingHint_ = kTextRenderingHintAntiAlias;
    std::int32_t alignment_ = kStringAlignmentNear;
    std::int32_t fontUnit_ = kUnitPixel;  // of `font_`: pixels for the default font, points once set
    FontHolder font_;
    BrushHolder brush_;
    std::uint32_t fontGeneration_ = 0;  // counts the fonts made by SetFont
    StampTextStyle textStyle_{};
    std::uint32_t styleGeneration_ = 0;  // counts the styles set
    StringFormatHolder format_;          // made by the first draw or measurement, then kept
    // A surface of one pixel to measure on, made by the first measurement.
    std::uint32_t measurePixel_ = 0;
    std::optional<DrawingSurface> measureSurface_;
    std::optional<LayoutKey> measuredKey_;  // what measuredBounds_ and measuredBox_ were measured for
    PixelRect measuredBounds_;              // cut to the frame
    // The same box before the cut, in frame pixels, or none when the library could not measure it.
    struct Box {
        std::int64_t left, top, right, bottom;
    };
    std::optional<Box> measuredBox_;
    // The text drawn once and composited while the settings stay.
    PixelLayer layer_;
    std::optional<LayoutKey> layerKey_;  // the settings the layer holds the text for
    bool layerMatches_ = false;          // compositing it gave the bytes of drawing directly
};
