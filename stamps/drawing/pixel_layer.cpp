#include "stamps/drawing/pixel_layer.h"

#include <algorithm>
#include <cstring>

namespace {

// Room to grow by, so that a text a little longer than the last (a clock's next second) keeps the layer.
constexpr std::int32_t kSpareColumns = 64;
constexpr std::int32_t kSpareRows = 8;

std::uint8_t Blend(std::uint32_t layer, std::uint32_t alpha, std::uint8_t under) {
    return static_cast<std::uint8_t>((layer * alpha + under * (255 - alpha)) / 255);
}

// The frame's rows and columns the layer covers, placed at (left, top).
struct Overlap {
    std::int32_t firstX, lastX, firstY, lastY;  // frame pixels, last exclusive
    bool Empty() const { return firstX >= lastX || firstY >= lastY; }
};

Overlap OverlapOf(const SurfacePixels& frame, std::int64_t left, std::int64_t top, std::int32_t width,
                  std::int32_t height) {
    const auto clamp = [](std::int64_t value, std::int32_t limit) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, limit));
    };
    return {clamp(left, frame.width), clamp(left + width, frame.width), clamp(top, frame.height),
            clamp(top + height, frame.height)};
}

std::int32_t BytesPerPixel(GpPixelFormat format) {
    return format == kPixelFormat32bppARGB ? 4 : format == kPixelFormat24bppRGB ? 3 : 0;
}

BYTE* PixelAt(const SurfacePixels& frame, std::int32_t x, std::int32_t y) {
    return frame.firstRow + static_cast<std::ptrdiff_t>(y) * frame.stride +
           static_cast<std::ptrdiff_t>(x) * BytesPerPixel(frame.format);
}

std::uint32_t BgrAt(const BYTE* pixel) { return pixel[0] | pixel[1] << 8 | static_cast<std::uint32_t>(pixel[2]) << 16; }

// The layer pixel over a destination's B, G, R.
std::uint32_t Composite(std::uint32_t layer, std::uint32_t under) {
    const std::uint32_t alpha = layer >> 24;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        out |= static_cast<std::uint32_t>(
                   Blend((layer >> shift) & 0xFF, alpha, static_cast<std::uint8_t>((under >> shift) & 0xFF)))
               << shift;
    }
    return out;
}

}  // namespace

DrawingSurface* PixelLayer::Begin(std::int32_t width, std::int32_t height) {
    width_ = height_ = 0;
    if (width <= 0 || height <= 0 || std::int64_t{width} * height > kMaxPixels) return nullptr;
    if (width > capacityWidth_ || height > capacityHeight_) {
        surface_.reset();
        capacityWidth_ = std::max(capacityWidth_, width + kSpareColumns);
        capacityHeight_ = std::max(capacityHeight_, height + kSpareRows);
        pixels_.assign(static_cast<std::size_t>(capacityWidth_) * capacityHeight_, 0);
    } else {
        // Drawing stays inside the size asked for, so only that part of the capacity needs clearing.
        for (std::int32_t y = 0; y < height; ++y) {
            std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * capacityWidth_, width, 0u);
        }
    }
    if (!surface_ || surface_->Graphics() == nullptr) {
        surface_.reset();
        surface_.emplace(capacityWidth_, capacityHeight_, 4 * capacityWidth_, kPixelFormat32bppARGB,
                         reinterpret_cast<BYTE*>(pixels_.data()));
    }
    if (surface_->Graphics() == nullptr) return nullptr;
    width_ = width;
    height_ = height;
    return &*surface_;
}

bool PixelLayer::CompositeOnto(const SurfacePixels& frame, std::int64_t left, std::int64_t top) const {
    if (BytesPerPixel(frame.format) == 0 || width_ == 0) return false;
    const Overlap overlap = OverlapOf(frame, left, top, width_, height_);
    for (std::int32_t y = overlap.firstY; y < overlap.lastY; ++y) {
        const std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y - top) * capacityWidth_;
        for (std::int32_t x = overlap.firstX; x < overlap.lastX; ++x) {
            const std::uint32_t layer = row[x - left];
            if ((layer >> 24) == 0) continue;
            BYTE* pixel = PixelAt(frame, x, y);
            const std::uint32_t out = Composite(layer, BgrAt(pixel));
            pixel[0] = static_cast<BYTE>(out);
            pixel[1] = static_cast<BYTE>(out >> 8);
            pixel[2] = static_cast<BYTE>(out >> 16);
        }
    }
    return true;
}

void PixelLayer::SaveUnder(const SurfacePixels& frame, std::int64_t left, std::int64_t top) {
    const Overlap overlap = OverlapOf(frame, left, top, width_, height_);
    saved_.clear();
    if (BytesPerPixel(frame.format) == 0 || overlap.Empty()) return;
    saved_.reserve(static_cast<std::size_t>(width_) * height_);
    for (std::int32_t y = overlap.firstY; y < overlap.lastY; ++y) {
        for (std::int32_t x = overlap.firstX; x < overlap.lastX; ++x) saved_.push_back(BgrAt(PixelAt(frame, x, y)));
    }
}

bool PixelLayer::Matches(const SurfacePixels& frame, std::int64_t left, std::int64_t top) const {
    const Overlap overlap = OverlapOf(frame, left, top, width_, height_);
    if (BytesPerPixel(frame.format) == 0 || width_ == 0) return false;
    std::size_t at = 0;
    for (std::int32_t y = overlap.firstY; y < overlap.lastY; ++y) {
        const std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y - top) * capacityWidth_;
        for (std::int32_t x = overlap.firstX; x < overlap.lastX; ++x) {
            const std::uint32_t layer = row[x - left], under = saved_[at++];
            const std::uint32_t expected = (layer >> 24) == 0 ? under : Composite(layer, under);
            if (BgrAt(PixelAt(frame, x, y)) != expected) return false;
        }
    }
    return true;
}

void PixelLayer::Release() {
    surface_.reset();
    pixels_ = {};
    saved_ = {};
    width_ = height_ = capacityWidth_ = capacityHeight_ = 0;
}
