// A line of text in a font, colour, rendering quality and horizontal alignment of the host's choosing, drawn at
// the stamp's position. Out of the box it reads "Orvensoft" in 16-pixel "Arial", opaque red, anti-aliased,
// left-aligned.
#pragma once

#include "stamps/drawing/gdiplus_holders.h"
#include "stamps/stamp.h"
#include "stamps/text_style.h"

#include <array>

// Code units of a stamp's text field and of a face name field, terminator included.
constexpr std::size_t kStampTextCapacity = TessmarkTextCapacity;

class TextStamp : public Stamp {
public:
    TextStamp();
    // Releases the font and the brush.
    ~TextStamp() override;

    void Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) override;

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

    // Counts the changes of the text, so that whoever keeps a drawn copy of it knows when to draw it again.
    std::uint32_t TextVersion() const { return textVersion_; }

    // Box, outline and shadow; all off for a new stamp. E_INVALIDARG, changing nothing, for values out of range.
    HRESULT SetStyle(const StampTextStyle& style);
    const StampTextStyle& Style() const { return textStyle_; }
    // Where the text and its styles may draw on a frame of that size: the measured text box at the stamp's
    // position, grown by the styles' extent. False when nothing would be drawn or the box cannot be measured.
    bool StyledBounds(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface, GpRectF* bounds);

protected:
    // The stamp with another initial text and colour (the clock starts empty and white).
    TextStamp(const char16_t* initialText, GpArgb colour);

    std::array<char16_t, kStampTextCapacity> text_{};  // always null-terminated
    std::uint32_t textVersion_ = 0;                    // moves on with every change of `text_`

private:
    // The origin of the text in pixels and a string format aligned as the stamp says; false when the stamp
    // cannot draw on this frame.
    bool PrepareLayout(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface, GpRectF* layout,
                       StringFormatHolder& format);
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
    StampTextStyle textStyle_{};
};
