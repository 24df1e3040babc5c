// A filled ellipse of one colour, its size in pixels, its bounding rectangle's top-left corner at the stamp's
// position. Out of the box an 8 by 8 pixel opaque red dot.
#pragma once

#include "stamps/drawing/gdiplus_holders.h"
#include "stamps/drawing/pixel_layer.h"
#include "stamps/stamp.h"

#include <optional>

class DotStamp : public Stamp {
public:
    DotStamp() = default;

    // The brush is kept from draw to draw and made anew only when the colour has changed. The ellipse is drawn
    // once into a layer and composited while colour, size and place stay, where that gives the bytes of drawing
    // directly (see PixelLayer).
    void Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) override;
    // The ellipse's rectangle (either way round for a negative size) and a margin for the fill's edge pixels.
    bool FrameBounds(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect* bounds) override;

    // Whether the next Draw at the same place composites the ellipse from its layer.
    bool DrawsFromLayer() const { return layerKey_.has_value() && layerMatches_; }
    // The layer; the brush stays.
    void ReleaseCachedDrawing() override;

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
    // The ellipse's integer rectangle and colour, as the fill is given them, and the frame's dimensions, to which
    // its layer is cut.
    struct Fill {
        INT x, y, width, height;
        GpArgb colour;
        std::int32_t frameWidth, frameHeight;
        bool operator==(const Fill&) const = default;
    };
    bool EnsureBrush();
    static std::int64_t LayerLeft(const Fill& fill);
    static std::int64_t LayerTop(const Fill& fill);

    BrushHolder brush_;  // of brushColour_, once a draw has made it
    GpArgb brushColour_ = 0;
    PixelLayer layer_;
    std::optional<Fill> layerKey_;  // what the layer holds
    bool layerMatches_ = false;     // compositing it gave the bytes of drawing directly
};
