#include "stamps/dot_stamp.h"

void DotStamp::Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) {
    if (!enabled_) return;
    double left = 0, top = 0;
    if (!PixelOrigin(frameWidth, frameHeight, &left, &top)) return;
    BrushHolder brush;
    if (GdipCreateSolidFill(colour_, brush.put()) != kGpOk) return;
    // Truncated toward zero: 57.6 becomes 57.
    GdipFillEllipseI(surface.Graphics(), brush.get(), static_cast<INT>(left), static_cast<INT>(top), width_, height_);
}

HRESULT DotStamp::GetAppearance(DotAppearance* appearance) const {
    if (appearance == nullptr) return E_POINTER;
    appearance->colour = colour_;
    appearance->width = width_;
    appearance->height = height_;
    return S_OK;
}

HRESULT DotStamp::SetAppearance(const DotAppearance* appearance) {
    if (appearance == nullptr) return E_POINTER;
    colour_ = appearance->colour;
    width_ = appearance->width;
    height_ = appearance->height;
    return S_OK;
}
