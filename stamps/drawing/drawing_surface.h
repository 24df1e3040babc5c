// The drawing surface every stamp draws on: a GDI+ graphics over a bitmap that wraps a frame's own pixel memory,
// and the few text operations of the stamps, which take our char16_t texts.
#pragma once

#include "stamps/drawing/gdiplus_holders.h"

#include <cstdint>

// The memory a surface draws on: the picture's top row, the step to the next row, pixel format and size.
struct SurfacePixels {
    BYTE* firstRow = nullptr;
    std::int32_t stride = 0;
    GpPixelFormat format = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class DrawingSurface {
public:
    // Wraps `height` rows of `stride` bytes from `firstRow` (the picture's top row; the stride is negative for a
    // bottom-up frame) without copying them. A failing creation leaves a null handle: drawing calls on it then
    // fail, and their failures are ignored by the stamps.
    DrawingSurface(std::int32_t width, std::int32_t height, std::int32_t stride, GpPixelFormat format, BYTE* firstRow);
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;
    // The graphics goes first, then the bitmap it draws on.
    ~DrawingSurface();

    // Not owned by the caller; null when the surface could not be made.
    GpGraphics* Graphics() const { return graphics_.get(); }
    // Makes sure every drawing call so far has reached the memory, for a surface kept from frame to frame.
    void Flush() const;
    // The memory wrapped, for drawing that goes past the library (a composited layer).
    const SurfacePixels& Pixels() const { return pixels_; }

private:
    SurfacePixels pixels_;
    BitmapHolder bitmap_;
    GraphicsHolder graphics_;
};

// Looks up an installed family by name (no private collection).
GpStatus CreateFontFamily(const char16_t* name, FontFamilyHolder& family);

// The box a null-terminated text takes when drawn in the layout rectangle, in pixels of the graphics.
GpStatus MeasureText(GpGraphics* graphics, const char16_t* text, const GpFont* font, const GpRectF& layout,
                     const GpStringFormat* format, GpRectF* box);

// Draws a null-terminated text in the layout rectangle.
GpStatus DrawText(GpGraphics* graphics, const char16_t* text, const GpFont* font, const GpRectF& layout,
                  const GpStringFormat* format, const GpBrush* brush);
