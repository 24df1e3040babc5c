/*
 * Ties a GDI+ bitmap and graphics to a frame's memory, and passes the stamps' texts on to the
 * library, handing its status back.
 */
#include "stamps/drawing/drawing_surface.h"

DrawingSurface::DrawingSurface(std::int32_t width, std::int32_t height, std::int32_t stride, GpPixelFormat format,
                               BYTE* firstRow)
    : pixels_{firstRow, stride, format, width, height} {
    GdipCreateBitmapFromScan0(width, height, stride, format, firstRow, bitmap_.put());
    // A graphics needs a bitmap to draw on, so when the bitmap fails both handles stay null.
    if (bitmap_) GdipGetImageGraphicsContext(bitmap_.get(), graphics_.put());
}

DrawingSurface::~DrawingSurface() {
    graphics_.reset();
    bitmap_.reset();
}

void DrawingSurface::Flush() const {
    // The sync intention makes the call return only once pending drawing is done, so the memory
    // can be read afterwards.
    if (graphics_) GdipFlush(graphics_.get(), kFlushIntentionSync);
}

GpStatus CreateFontFamily(const char16_t* name, FontFamilyHolder& family) {
    return GdipCreateFontFamilyFromName(AsPlatformText(name), nullptr, family.put());
}

GpStatus DrawText(GpGraphics* graphics, const char16_t* text, const GpFont* font, const GpRectF& layout,
                  const GpStringFormat* format, const GpBrush* brush) {
    // A length of -1 makes the library read up to the null terminator.
    return GdipDrawString(graphics, AsPlatformText(text), -1, font, &layout, format, brush);
}

GpStatus MeasureText(GpGraphics* graphics, const char16_t* text, const GpFont* font, const GpRectF& layout,
                     const GpStringFormat* format, GpRectF* box) {
    // Both counts are dropped; the caller gets only the box.
    INT codepointsFitted = 0, linesFilled = 0;
    return GdipMeasureString(graphics, AsPlatformText(text), -1, font, &layout, format, box, &codepointsFitted,
                             &linesFilled);
}
