/*
 * Draws a solid ellipse at the stamp's position and reports the frame area it may touch. Draw
 * turns position, size, colour and frame size into a Fill and compares it with the one last drawn.
 * An equal Fill is composited from the layer or, where that is not possible, filled directly; a
 * changed one goes through DrawAndLayer, whose result decides how the following frames are drawn.
 */
#include "stamps/dot_stamp.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Covers the pixels a fill touches past its rectangle's edges, anti-aliased or not.
constexpr std::int64_t kEdgeMargin = 2;

}  // namespace

// The top-left corner of the ellipse's rectangle, either way round for a negative size, less the margin.
std::int64_t DotStamp::LayerLeft(const Fill& fill) {
    // With x 20 and width -8 the edges are 20 and 12, so the layer starts at 12 - 2 = 10. The sum
    // is 64-bit so that it cannot overflow.
    return std::min<std::int64_t>(fill.x, std::int64_t{fill.x} + fill.width) - kEdgeMargin;
}

std::int64_t DotStamp::LayerTop(const Fill& fill) {
    return std::min<std::int64_t>(fill.y, std::int64_t{fill.y} + fill.height) - kEdgeMargin;
}

bool DotStamp::EnsureBrush() {
    // put() empties the holder before a creation, so after a failed one brush_ is null and the
    // next draw tries again, although brushColour_ already matches.
    if (brush_ && brushColour_ == colour_) return true;
    brushColour_ = colour_;
    return GdipCreateSolidFill(colour_, brush_.put()) == kGpOk;
}

void DotStamp::Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) {
    if (!enabled_) return;
    double left = 0, top = 0;
    if (!PixelOrigin(frameWidth, frameHeight, &left, &top) || !EnsureBrush()) return;
    // Truncated toward zero: 57.6 becomes 57.
    const Fill fill = {
        static_cast<INT>(left), static_cast<INT>(top), width_, height_, colour_, frameWidth, frameHeight};
    // The offsets are the frame position of the target's top-left corner; the surface itself takes
    // 0 and 0.
    const auto drawFill = [&](GpGraphics* graphics, std::int64_t offsetX, std::int64_t offsetY) {
        GdipFillEllipseI(graphics, brush_.get(), static_cast<INT>(fill.x - offsetX), static_cast<INT>(fill.y - offsetY),
                         fill.width, fill.height);
    };
    if (layerKey_ && *layerKey_ == fill) {
        if (!layerMatches_ || !layer_.CompositeOnto(surface.Pixels())) {
            drawFill(surface.Graphics(), 0, 0);
        }
        return;
    }
    // The key is stored even when the layer turns out not to match, so unchanged frames go
    // straight to the direct fill instead of building the layer again.
    layerKey_ = fill;
    const std::int64_t layerLeft = LayerLeft(fill), layerTop = LayerTop(fill);
    layerMatches_ =
        layer_.DrawAndLayer(surface, layerLeft, layerTop, std::abs(std::int64_t{fill.width}) + 2 * kEdgeMargin,
                            std::abs(std::int64_t{fill.height}) + 2 * kEdgeMargin, drawFill);
}

void DotStamp::ReleaseCachedDrawing() {
    // Key and flag go with the layer, so the next Draw builds it anew.
    layer_.Release();
    layerKey_.reset();
    layerMatches_ = false;
}

bool DotStamp::FrameBounds(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect* bounds) {
    *bounds = PixelRect{};
    double left = 0, top = 0;
    if (!enabled_ || !PixelOrigin(frameWidth, frameHeight, &left, &top)) return false;
    // Truncated as in Draw, so that the bounds describe the rectangle really filled.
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

// No cache is dropped here: the next Draw notices the change through brushColour_ and layerKey_.
HRESULT DotStamp::SetAppearance(const DotAppearance* appearance) {
    if (appearance == nullptr) return E_POINTER;
    colour_ = appearance->colour;
    width_ = appearance->width;
    height_ = appearance->height;
    return S_OK;
}
