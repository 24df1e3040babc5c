#include "stamps/dot_stamp.h"

#include <algorithm>

namespace {

// Covers the pixels a fill touches past its rectangle's edges, anti-aliased or not.
constexpr std::int64_t kEdgeMargin = 2;

}  // namespace

void DotStamp::Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) {
    if (!enabled_) return;
    double left = 0, top = 0;
    if (!PixelOrigin(frameWidth, frameHeight, &left, &top)) return;
    if (!brush_ || brushColour_ != colour_) {
        brushColour_ = colour_;
        if (GdipCreateSolidFill(colour_, brush_.put()) != kGpOk) return;
    }
    // Truncated toward zero: 57.6 becomes 57.
    GdipFillEllipseI(surface.Graphics(), brush_.get(), static_cast<INT>(left), static_cast<INT>(top), width_, height_);
}

bool DotStamp::FrameBounds(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect* bounds) {
    *bounds = PixelRect{};
    double left = 0, top = 0;
    if (!enabled_ || !PixelOrigin(frameWidth, frameHeight, &left, &top)) return false;
    const std::int64_t x = static_cast<INT>(left), y = static_cast<INT>(top);
    const std::int64_t otherX = x + width_, otherY = y + height_;
    *bounds = ClippedRect(std::min(x, otherX), std::min(y, otherY), std::max(x, otherX), std::max(y, otherY),
                          kEdgeMargin, frameWidth, frameHeight);
    return !bounds->Empty();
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
