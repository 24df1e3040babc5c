// A transparent 32-bit layer that something is drawn on once and then composited onto frame after frame, for
// drawing that costs far more than the blend (text). The blend is the library's own for an opaque destination: a
// layer pixel of colour s and alpha a over a destination byte d gives (s * a + d * (255 - a)) / 255, truncated, in
// each of B, G, R, as GDI+ draws over opaque 32-bit and 24-bit pixels. Whoever uses a layer checks once, on a real
// frame, that compositing gives the very bytes that drawing directly gave (Matches), and draws directly otherwise.
#pragma once

#include "stamps/drawing/drawing_surface.h"

#include <cstdint>
#include <optional>
#include <vector>

class PixelLayer {
public:
    // Pixels a layer may hold at most; larger drawing is not layered.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 22;

    // A surface over a cleared layer of at least width x height pixels (within kMaxPixels), kept while the
    // layer's capacity holds them; null when there is none. The layer's size becomes width x height.
    DrawingSurface* Begin(std::int32_t width, std::int32_t height);
    // Composites the layer, its top-left pixel at (left, top) of the frame, onto the frame's opaque 32-bit or
    // 24-bit pixels, cut to the frame. False, with nothing written, for another pixel format.
    bool CompositeOnto(const SurfacePixels& frame, std::int64_t left, std::int64_t top) const;
    // Keeps a copy of the frame's pixels under the layer placed at (left, top), for Matches.
    void SaveUnder(const SurfacePixels& frame, std::int64_t left, std::int64_t top);
    // Whether compositing the layer onto the copy SaveUnder kept gives the frame's pixels as they are now.
    bool Matches(const SurfacePixels& frame, std::int64_t left, std::int64_t top) const;
    // Gives the memory and the surface back.
    void Release();

    // Draws something the layer does not hold yet, directly onto the frame, and, unless it is larger than the
    // frame or kMaxPixels, into the layer too, where it is placed with its top-left corner at (left, top) of the
    // frame: draw(graphics, offsetX, offsetY) draws it with its frame coordinates less the offsets. True when
    // compositing the layer gives the bytes the frame got; the layer is then to be composited while the drawing
    // stays the same.
    template <typename Draw>
    bool DrawAndLayer(DrawingSurface& frame, std::int64_t left, std::int64_t top, std::int64_t width,
                      std::int64_t height, Draw draw) {
        DrawingSurface* layer = FitsFrame(frame, width, height)
                                    ? Begin(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height))
                                    : nullptr;
        if (layer == nullptr) {
            draw(frame.Graphics(), std::int64_t{0}, std::int64_t{0});
            return false;
        }
        draw(layer->Graphics(), left, top);
        layer->Flush();
        SaveUnder(frame.Pixels(), left, top);
        draw(frame.Graphics(), std::int64_t{0}, std::int64_t{0});
        frame.Flush();
        return Matches(frame.Pixels(), left, top);
    }

private:
    // Most of a layer larger than the frame would never be seen.
    static bool FitsFrame(const DrawingSurface& frame, std::int64_t width, std::int64_t height) {
        const std::int64_t frameArea = std::int64_t{frame.Pixels().width} * frame.Pixels().height;
        return width > 0 && height > 0 && width <= kMaxPixels && height <= kMaxPixels && width * height <= frameArea;
    }

    std::int32_t width_ = 0, height_ = 0;  // in use
    std::int32_t capacityWidth_ = 0, capacityHeight_ = 0;
    std::vector<std::uint32_t> pixels_;  // capacityWidth_ a row
    std::optional<DrawingSurface> surface_;
    std::vector<std::uint32_t> saved_;  // B, G, R of the frame under the layer, width_ a row
};
