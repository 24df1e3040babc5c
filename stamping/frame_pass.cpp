#include "stamping/frame_pass.h"

#include <algorithm>

namespace {

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The rectangles of the stamps that show on this frame, aligned to the layout's blocks, in state.rects.
void CollectBounds(FramePassState& state, const FrameGeometry& geometry, const PixelLayout& layout) {
    state.rects.Clear();
    for (Stamp* stamp : state.drawList) {
        PixelRect bounds;
        if (stamp == nullptr || !stamp->ShowsOnThisFrame() ||
            !stamp->FrameBounds(geometry.width, geometry.height, &bounds)) {
            continue;
        }
        state.rects.Add(AlignedToBlocks(bounds, layout.BlockWidth(), layout.BlockHeight(), geometry.alignedWidth,
                                        geometry.alignedHeight));
    }
}

// The memory the stamps draw on: the frame itself for a layout drawn on in place, otherwise the 32-bit work
// surface over the block-aligned picture, or a null first row without memory for it.
SurfaceMemory SurfaceMemoryFor(FramePassState& state, const FrameGeometry& geometry, const PixelLayout& layout,
                               const FramePlanes& planes) {
    if (layout.inPlaceFormat != 0) {
        return {planes.plane[0].top, planes.plane[0].stride, layout.inPlaceFormat, !layout.ownAlpha};
    }
    const std::int32_t width = geometry.alignedWidth, height = geometry.alignedHeight;
    if (!EnsureWorkBuffer(state.workBuffer, width, height, kPixelFormat32bppARGB)) return {};
    return {state.workBuffer.AlignedStart(), 4 * width, kPixelFormat32bppARGB};
}

}  // namespace

void FrameRects::Add(const PixelRect& rect) {
    if (rect.Empty()) return;
    if (count_ < kCapacity) {
        rects_[count_++] = rect;
    } else {
        rects_[kCapacity - 1] = Union(rects_[kCapacity - 1], rect);
    }
}

HRESULT ClassifyFrameFormat(const AM_MEDIA_TYPE* type, FrameFormat* format) {
    if (format == nullptr) return E_POINTER;
    FrameGeometry geometry;
    const HRESULT hr = DescribeFrame(type, &geometry);
    *format = geometry.Format();
    return hr;
}

HRESULT StampFrame(FramePassState& state, IMediaSample* sample, const AM_MEDIA_TYPE& connectionType) {
    FrameGeometry geometry;
    DescribeFrame(&connectionType, &geometry);
    return StampFrame(state, sample, geometry);
}

HRESULT StampFrame(FramePassState& state, IMediaSample* sample, const FrameGeometry& geometry) {
    if (state.bypass.load()) return S_OK;
    if (sample == nullptr) return E_POINTER;
    BYTE* frame = nullptr;
    const HRESULT pointer = sample->GetPointer(&frame);
    if (FAILED(pointer)) return pointer;
    state.frameFormat.store(geometry.Format());
    if (!geometry.CanStamp() || frame == nullptr || geometry.frameBytes > sample->GetSize()) return S_OK;
    const PixelLayout& layout = *geometry.entry->layout;
    const FramePlanes planes = geometry.PlanesIn(frame);
    const std::int32_t width = geometry.width, height = geometry.height;

    SectionGuard guard(&state.stampLock);
    CollectBounds(state, geometry, layout);
    if (state.rects.Rects().empty()) {
        for (Stamp* stamp : state.drawList) {
            if (stamp != nullptr) stamp->CountFrame();
        }
        return S_OK;
    }
    const SurfaceMemory memory = SurfaceMemoryFor(state, geometry, layout, planes);
    if (memory.firstRow == nullptr) return S_OK;  // no work buffer: the stamps are not called
    const PlaneView surfaceView{memory.firstRow, memory.stride};
    if (layout.toSurface != nullptr) {
        for (const PixelRect& rect : state.rects.Rects()) layout.toSurface(planes, rect, surfaceView);
    }
    DrawingSurface& surface = state.surfaces.SurfaceOver(memory, width, height);
    for (Stamp* stamp : state.drawList) {
        if (stamp != nullptr) stamp->DrawWithBlink(width, height, surface);
    }
    // Every drawing call has reached the memory before it is converted back.
    surface.Flush();
    if (layout.fromSurface != nullptr) {
        for (const PixelRect& rect : state.rects.Rects()) layout.fromSurface(surfaceView, rect, planes);
    }
    return S_OK;
}
