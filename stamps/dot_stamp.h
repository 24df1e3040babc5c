// A filled ellipse of one colour, its size in pixels, its bounding rectangle's top-left corner at the stamp's
// position. Out of the box an 8 by 8 pixel opaque red dot.
#pragma once

#include "stamps/drawing/gdiplus_holders.h"
#include "stamps/stamp.h"

class DotStamp : public Stamp {
public:
    DotStamp() = default;

    // The brush is kept from draw to draw and made anew only when the colour has changed.
    void Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) override;
    // The ellipse's rectangle (either way round for a negative size) and a margin for the fill's edge pixels.
    bool FrameBounds(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect* bounds) override;

    // Stored only; nothing reads it.
    void SetReserved(LONG value) { reservedValue_ = value; }
    HRESULT GetAppearance(DotAppearance* appearance) const;
    // Copied in unchecked: sizes of 0 or below reach the fill as they are.
    HRESULT SetAppearance(const DotAppearance* appearance);

private:
    std::int32_t reservedValue_ = 0;
    GpArgb colour_ = 0xFFFF0000;
    std::int32_t width_ = 8;
    std::int32_t height_ = 8;
    BrushHolder brush_;  // of brushColour_, once a draw has made it
    GpArgb brushColour_ = 0;
};
