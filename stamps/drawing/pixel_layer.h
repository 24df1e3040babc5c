// A transparent 32-bit layer that something is drawn on once and then composited onto frame after frame, for
// drawing that costs far more than the blend (text). The blend is the library's own for an opaque destination: a
// layer pixel of colour s and alpha a over a destination byte d gives (s * a + d * (255 - a)) / 255, truncated, in
// each of B, G, R, as GDI+ draws text over opaque 32-bit and 24-bit pixels. Whether that holds for a drawing is
// seen when it is layered (DrawAndLayer): it is drawn directly on the frame and on a busy probe pattern in the
// frame's pixel format, and the layer is used only when compositing it gives the very bytes of both; otherwise the
// drawing is drawn directly on every frame.
#pragma once

#include "stamps/drawing/drawing_surface.h"

#include <cstdint>
#include <optional>
#include <vector>

class PixelLayer {
public:
    // Pixels a layer may hold at most; larger drawing is not layered.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 22;

    // Composites the layer onto the frame it was cut for, at the place it was cut from, over the frame's opaque
    // 32-bit or 24-bit pixels. False, with nothing written, when it holds nothing, for another pixel format or for
    // a frame of other dimensions.
    bool CompositeOnto(const SurfacePixels& frame) const;
    // Gives the memory and the surfaces back.
    void Release();

    // Draws something the layer does not hold yet, directly onto the frame, and into the layer too: the part of
    // the rectangle of width x height pixels at (left, top) of the frame that lies inside the frame, unless that
    // holds more than kMaxPixels; the rest is never seen, so a layer never outgrows the frame. draw(graphics,
    // offsetX, offsetY) draws it with its frame coordinates less the offsets. True when compositing the layer
    // gives the bytes the frame got; the layer is then to be composited while the drawing stays the same.
    template <typename Draw>
    bool DrawAndLayer(DrawingSurface& frame, std::int64_t left, std::int64_t top, std::int64_t width,
                      std::int64_t height, Draw draw) {
        DrawingSurface* layer = Begin(frame.Pixels(), left, top, width, height);
        if (layer == nullptr) {
            draw(frame.Graphics(), std::int64_t{0}, std::int64_t{0});
            return false;
        }
        draw(layer->Graphics(), std::int64_t{left_}, std::int64_t{top_});
        layer->Flush();
        DrawingSurface* probe = BeginProbe(frame.Pixels().format);
        if (probe != nullptr) {
            draw(probe->Graphics(), std::int64_t{left_}, std::int64_t{top_});
            probe->Flush();
        }
        SaveUnder(frame.Pixels());
        draw(frame.Graphics(), std::int64_t{0}, std::int64_t{0});
        frame.Flush();
        return probe != nullptr && ProbeMatches() && Matches(frame.Pixels());
    }

private:
    // A surface over a cleared layer for the part of the rectangle inside that opaque frame (within kMaxPixels),
    // kept while the layer's capacity holds it, the layer placed there; null when there is none.
    DrawingSurface* Begin(const SurfacePixels& frame, std::int64_t left, std::int64_t top, std::int64_t width,
                          std::int64_t height);
    // Keeps a copy of the frame's pixels under the layer, for Matches.
    void SaveUnder(const SurfacePixels& frame);
    // Whether compositing the layer onto the copy SaveUnder kept gives the frame's pixels as they are now.
    bool Matches(const SurfacePixels& frame) const;
    // A surface of the layer's capacity in that pixel format, filled with the probe pattern where the layer is in
    // use; null for a format the layer does not composite onto.
    DrawingSurface* BeginProbe(GpPixelFormat format);
    // Whether compositing the layer onto the pattern gives what drawing on the probe gave.
    bool ProbeMatches() const;

    // Where the layer lies in the frame it was cut for, and that frame's dimensions.
    std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::int32_t frameWidth_ = 0, frameHeight_ = 0;
    std::int32_t capacityWidth_ = 0, capacityHeight_ = 0;
    std::vector<std::uint32_t> pixels_;  // capacityWidth_ a row
    std::optional<DrawingSurface> surface_;
    std::vector<std::uint32_t> saved_;  // B, G, R of the frame under the layer, width_ a row

    std::vector<BYTE> probe_;
    GpPixelFormat probeFormat_ = 0;
    std::int32_t probeStride_ = 0;
    std::optional<DrawingSurface> probeSurface_;
};
