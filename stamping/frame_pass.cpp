#include "stamping/frame_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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

FrameContext ContextOf(const FramePassState& state, IMediaSample* sample) {
    FrameContext context;
    REFERENCE_TIME stop = 0;
    context.timed = SUCCEEDED(sample->GetTime(&context.startTime, &stop));
    context.segment = state.segment.load();
    return context;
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

// Pixels of a row of blocks compared and converted back at a time, on the stack.
constexpr std::int32_t kChunkPixels = 256;
constexpr std::int32_t kMaxBlockHeight = 2;

// The planes moved to the picture's pixel (x, y), which starts a block.
FramePlanes PlanesAt(const PixelLayout& layout, const FramePlanes& planes, std::int32_t x, std::int32_t y) {
    FramePlanes moved = planes;
    for (std::int32_t i = 0; i < layout.planeCount; ++i) {
        const PlaneSampling& sampling = layout.planes[i];
        moved.plane[i].top += static_cast<std::ptrdiff_t>(y >> sampling.yShift) * planes.plane[i].stride +
                              static_cast<std::ptrdiff_t>(x >> sampling.xShift) * sampling.sampleBytes;
    }
    return moved;
}

bool BlockDiffers(PlaneView drawn, std::int32_t x, std::int32_t y, PlaneView before, std::int32_t beforeX,
                  std::int32_t blockWidth, std::int32_t blockHeight) {
    for (std::int32_t row = 0; row < blockHeight; ++row) {
        const BYTE* now = drawn.top + static_cast<std::ptrdiff_t>(y + row) * drawn.stride + 4 * x;
        const BYTE* was = before.top + static_cast<std::ptrdiff_t>(row) * before.stride + 4 * beforeX;
        if (std::memcmp(now, was, 4 * static_cast<std::size_t>(blockWidth)) != 0) return true;
    }
    return false;
}

// Only the blocks in which the drawing changed a pixel are converted back: a block whose 32-bit pixels are still
// those its own bytes convert to keeps its bytes, so nothing the stamps left alone goes through the lossy round
// trip. A changed block gets the bytes of converting the drawn pixels back, as a whole-frame round trip gives it.
void ConvertBackWhereDrawn(const PixelLayout& layout, PlaneView surface, const PixelRect& rect,
                           const FramePlanes& planes) {
    const std::int32_t blockWidth = layout.BlockWidth(), blockHeight = layout.BlockHeight();
    static_assert(kChunkPixels % 2 == 0);
    if (blockHeight > kMaxBlockHeight) return;
    BYTE before[4 * kChunkPixels * kMaxBlockHeight];
    const PlaneView beforeView{before, 4 * kChunkPixels};
    for (std::int32_t y = rect.top; y + blockHeight <= rect.bottom; y += blockHeight) {
        for (std::int32_t x = rect.left; x < rect.right; x += kChunkPixels) {
            const std::int32_t blocks = std::min(kChunkPixels, rect.right - x) / blockWidth;
            layout.toSurface(PlanesAt(layout, planes, x, y), {0, 0, blocks * blockWidth, blockHeight}, beforeView);
            std::int32_t runStart = -1;
            for (std::int32_t block = 0; block <= blocks; ++block) {
                const bool changed = block < blocks && BlockDiffers(surface, x + block * blockWidth, y, beforeView,
                                                                    block * blockWidth, blockWidth, blockHeight);
                if (changed && runStart < 0) runStart = block;
                if (changed || runStart < 0) continue;
                layout.fromSurface(surface, {x + runStart * blockWidth, y, x + block * blockWidth, y + blockHeight},
                                   planes);
                runStart = -1;
            }
        }
    }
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

    const FrameContext context = ContextOf(state, sample);
    SectionGuard guard(&state.stampLock);
    for (Stamp* stamp : state.drawList) {
        if (stamp != nullptr) stamp->ObserveFrame(context);
    }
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
        for (const PixelRect& rect : state.rects.Rects()) ConvertBackWhereDrawn(layout, surfaceView, rect, planes);
    }
    return S_OK;
}
