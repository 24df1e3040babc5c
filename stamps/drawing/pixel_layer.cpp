/*
 * Draws costly content once into a 32-bit buffer, then blends that buffer over opaque frames with
 * integer arithmetic of its own. Begin cuts the requested rectangle to the frame and sets the
 * placement the later steps depend on; BeginProbe and SaveUnder must follow it, and SaveUnder must
 * run before the frame itself is drawn on. Matches and ProbeMatches then recompute the blend pixel
 * by pixel and compare it with what direct drawing left. A zero width_ marks a layer that holds
 * nothing. The surfaces draw into vectors owned here, so a surface has to go before its vector is
 * reallocated.
 */
#include "stamps/drawing/pixel_layer.h"

#include <algorithm>
#include <cstring>

namespace {

// Room to grow by, so that a text a little longer than the last (a clock's next second) keeps the layer.
constexpr std::int32_t kSpareColumns = 64;
constexpr std::int32_t kSpareRows = 8;

// The colour is not premultiplied, so both terms are weighted here. The weights add up to 255, so
// the result stays within a byte and the cast loses nothing: colour 200 at alpha 128 over 100
// gives (25600 + 12700) / 255 = 150.
std::uint8_t Blend(std::uint32_t layer, std::uint32_t alpha, std::uint8_t under) {
    return static_cast<std::uint8_t>((layer * alpha + under * (255 - alpha)) / 255);
}

// The frame's rows and columns a rectangle at (left, top) covers.
struct Overlap {
    std::int32_t firstX, lastX, firstY, lastY;  // frame pixels, last exclusive
    bool Empty() const { return firstX >= lastX || firstY >= lastY; }
};

// Each edge is clamped on its own, in 64 bits: on a frame 640 wide, left -10 with width 50 gives
// columns 0 to 40, while left 700 gives 640 to 640, which Empty reports.
Overlap OverlapOf(const SurfacePixels& frame, std::int64_t left, std::int64_t top, std::int64_t width,
                  std::int64_t height) {
    const auto clamp = [](std::int64_t value, std::int32_t limit) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, limit));
    };
    return {clamp(left, frame.width), clamp(left + width, frame.width), clamp(top, frame.height),
            clamp(top + height, frame.height)};
}

// 0 stands for a format not handled here, and callers refuse on it.
std::int32_t BytesPerPixel(GpPixelFormat format) {
    return format == kPixelFormat32bppARGB ? 4 : format == kPixelFormat24bppRGB ? 3 : 0;
}

// The layer's blend is that of an opaque destination: 0 for any other.
std::int32_t CompositedBytesPerPixel(const SurfacePixels& frame) {
    return frame.opaque ? BytesPerPixel(frame.format) : 0;
}

// The row offset is signed, so a negative stride walks backwards from firstRow. The format must be
// one BytesPerPixel knows, or every x would land on the row's first byte.
BYTE* PixelAt(const SurfacePixels& frame, std::int32_t x, std::int32_t y) {
    return frame.firstRow + static_cast<std::ptrdiff_t>(y) * frame.stride +
           static_cast<std::ptrdiff_t>(x) * BytesPerPixel(frame.format);
}

// Bytes 0x10, 0x20, 0x30 become 0x302010, the channel order of a layer word, so Composite can
// shift both alike. A fourth byte is not read.
std::uint32_t BgrAt(const BYTE* pixel) { return pixel[0] | pixel[1] << 8 | static_cast<std::uint32_t>(pixel[2]) << 16; }

// The layer pixel over a destination's B, G, R.
std::uint32_t Composite(std::uint32_t layer, std::uint32_t under) {
    const std::uint32_t alpha = layer >> 24;
    std::uint32_t out = 0;
    // Stops below the alpha byte, so the result's top byte stays 0, as in BgrAt, and the two
    // compare directly.
    for (int shift = 0; shift < 24; shift += 8) {
        out |= static_cast<std::uint32_t>(
                   Blend((layer >> shift) & 0xFF, alpha, static_cast<std::uint8_t>((under >> shift) & 0xFF)))
               << shift;
    }
    return out;
}

// The probe's B, G, R at (x, y): every byte value under every part of a drawing of a few hundred pixels, in no
// order that a blend could follow.
std::uint32_t ProbePattern(std::int32_t x, std::int32_t y) {
    // Depends on the position and channel alone, so ProbeMatches recomputes it and needs no saved
    // copy. At (2, 3) the sum is 58 + 159 + 42 = 259, which gives 3, 100 and 197 for the three
    // channels.
    const auto value = [&](std::uint32_t channel) {
        return (static_cast<std::uint32_t>(x) * 29u + static_cast<std::uint32_t>(y) * 53u + channel * 97u +
                static_cast<std::uint32_t>(x * y) * 7u) &
               0xFFu;
    };
    return value(0) | value(1) << 8 | value(2) << 16;
}

}  // namespace

DrawingSurface* PixelLayer::Begin(const SurfacePixels& frame, std::int64_t left, std::int64_t top, std::int64_t width,
                                  std::int64_t height) {
    // Cleared first, so that an early return leaves a layer that CompositeOnto, Matches and
    // BeginProbe refuse.
    left_ = top_ = width_ = height_ = 0;
    const Overlap visible = OverlapOf(frame, left, top, width, height);
    if (!frame.opaque || visible.Empty()) return nullptr;
    const std::int32_t visibleWidth = visible.lastX - visible.firstX, visibleHeight = visible.lastY - visible.firstY;
    if (std::int64_t{visibleWidth} * visibleHeight > kMaxPixels) return nullptr;
    if (visibleWidth > capacityWidth_ || visibleHeight > capacityHeight_) {
        // The surface draws into pixels_, whose storage assign may move, so it goes first.
        surface_.reset();
        // Neither side shrinks: a first drawing of 200 x 20 makes room for 264 x 28, and one of
        // 300 x 20 after it widens that to 364 x 28.
        capacityWidth_ = std::max(capacityWidth_, visibleWidth + kSpareColumns);
        capacityHeight_ = std::max(capacityHeight_, visibleHeight + kSpareRows);
        pixels_.assign(static_cast<std::size_t>(capacityWidth_) * capacityHeight_, 0);
    } else {
        // Drawing stays inside the size asked for, so only that part of the capacity needs clearing.
        for (std::int32_t y = 0; y < visibleHeight; ++y) {
            std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * capacityWidth_, visibleWidth, 0u);
        }
    }
    if (!surface_ || surface_->Graphics() == nullptr) {
        surface_.reset();
        surface_.emplace(capacityWidth_, capacityHeight_, 4 * capacityWidth_, kPixelFormat32bppARGB,
                         reinterpret_cast<BYTE*>(pixels_.data()));
    }
    if (surface_->Graphics() == nullptr) return nullptr;
    left_ = visible.firstX;
    top_ = visible.firstY;
    width_ = visibleWidth;
    height_ = visibleHeight;
    frameWidth_ = frame.width;
    frameHeight_ = frame.height;
    return &*surface_;
}

bool PixelLayer::CompositeOnto(const SurfacePixels& frame) const {
    // The placement was cut to a frame of these dimensions; on a smaller one PixelAt could reach
    // outside the pixels.
    if (CompositedBytesPerPixel(frame) == 0 || width_ == 0 || frame.width != frameWidth_ ||
        frame.height != frameHeight_) {
        return false;
    }
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * capacityWidth_;
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::uint32_t layer = row[x];
            // Blend at alpha 0 gives the destination back, so skipping changes no byte and only
            // saves time.
            if ((layer >> 24) == 0) continue;
            BYTE* pixel = PixelAt(frame, left_ + x, top_ + y);
            const std::uint32_t out = Composite(layer, BgrAt(pixel));
            pixel[0] = static_cast<BYTE>(out);
            pixel[1] = static_cast<BYTE>(out >> 8);
            pixel[2] = static_cast<BYTE>(out >> 16);
        }
    }
    return true;
}

void PixelLayer::SaveUnder(const SurfacePixels& frame) {
    saved_.clear();
    if (CompositedBytesPerPixel(frame) == 0) return;
    saved_.reserve(static_cast<std::size_t>(width_) * height_);
    for (std::int32_t y = 0; y < height_; ++y) {
        for (std::int32_t x = 0; x < width_; ++x) saved_.push_back(BgrAt(PixelAt(frame, left_ + x, top_ + y)));
    }
}

bool PixelLayer::Matches(const SurfacePixels& frame) const {
    // saved_ is read in step with the layer, so a copy of another size would be read out of place
    // or past its end.
    if (CompositedBytesPerPixel(frame) == 0 || width_ == 0 ||
        saved_.size() != static_cast<std::size_t>(width_) * height_) {
        return false;
    }
    std::size_t at = 0;
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * capacityWidth_;
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::uint32_t layer = row[x], under = saved_[at++];
            const std::uint32_t expected = (layer >> 24) == 0 ? under : Composite(layer, under);
            if (BgrAt(PixelAt(frame, left_ + x, top_ + y)) != expected) return false;
        }
    }
    return true;
}

DrawingSurface* PixelLayer::BeginProbe(GpPixelFormat format) {
    const std::int32_t bytesPerPixel = BytesPerPixel(format);
    if (bytesPerPixel == 0 || width_ == 0) return nullptr;
    // Rounded up to a multiple of four, as GDI+ requires of a row: 265 pixels of 3 bytes take 795
    // bytes, which becomes 796.
    const std::int32_t stride = (capacityWidth_ * bytesPerPixel + 3) & ~3;
    if (format != probeFormat_ || stride != probeStride_ ||
        probe_.size() != static_cast<std::size_t>(stride) * capacityHeight_) {
        probeSurface_.reset();
        probeFormat_ = format;
        probeStride_ = stride;
        probe_.assign(static_cast<std::size_t>(stride) * capacityHeight_, 0);
    }
    // Describes only the part in use, though the surface itself spans the whole capacity.
    const SurfacePixels pixels = {probe_.data(), probeStride_, probeFormat_, width_, height_};
    for (std::int32_t y = 0; y < height_; ++y) {
        for (std::int32_t x = 0; x < width_; ++x) {
            // Filled again on every call, since the last drawing changed the pattern.
            const std::uint32_t colour = ProbePattern(x, y);
            BYTE* pixel = PixelAt(pixels, x, y);
            pixel[0] = static_cast<BYTE>(colour);
            pixel[1] = static_cast<BYTE>(colour >> 8);
            pixel[2] = static_cast<BYTE>(colour >> 16);
            // Full alpha makes the probe the opaque destination that the blend assumes.
            if (bytesPerPixel == 4) pixel[3] = 0xFF;
        }
    }
    if (!probeSurface_ || probeSurface_->Graphics() == nullptr) {
        probeSurface_.reset();
        probeSurface_.emplace(capacityWidth_, capacityHeight_, probeStride_, probeFormat_, probe_.data());
    }
    return probeSurface_->Graphics() == nullptr ? nullptr : &*probeSurface_;
}

bool PixelLayer::ProbeMatches() const {
    // The cast only satisfies the pointer type of SurfacePixels; the probe is just read here.
    const SurfacePixels pixels = {const_cast<BYTE*>(probe_.data()), probeStride_, probeFormat_, width_, height_};
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * capacityWidth_;
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::uint32_t under = ProbePattern(x, y);
            const std::uint32_t expected = (row[x] >> 24) == 0 ? under : Composite(row[x], under);
            if (BgrAt(PixelAt(pixels, x, y)) != expected) return false;
        }
    }
    return true;
}

void PixelLayer::Release() {
    // Moved over by empty vectors: assigning {} would keep the storage.
    probeSurface_.reset();
    probe_ = std::vector<BYTE>();
    surface_.reset();
    pixels_ = std::vector<std::uint32_t>();
    saved_ = std::vector<std::uint32_t>();
    // A zero capacity sends the next Begin down the growing path; a kept one could have it clear
    // rows of an empty vector.
    left_ = top_ = width_ = height_ = frameWidth_ = frameHeight_ = capacityWidth_ = capacityHeight_ = 0;
}
