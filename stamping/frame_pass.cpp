#include "stamping/frame_pass.h"

#include <algorithm>

namespace {

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The aligned rectangles of the stamps that show on this frame, in state.rects.
void CollectBounds(FramePassState& state, std::int32_t width, std::int32_t height, std::int32_t columnAlignment) {
    state.rects.Clear();
    for (Stamp* stamp : state.drawList) {
        PixelRect bounds;
        if (stamp == nullptr || !stamp->ShowsOnThisFrame() || !stamp->FrameBounds(width, height, &bounds)) continue;
        state.rects.Add(AlignedColumns(bounds, columnAlignment, width));
    }
}

FrameContext ContextOf(const FramePassState& state, IMediaSample* sample) {
    FrameContext context;
    REFERENCE_TIME stop = 0;
    context.timed = SUCCEEDED(sample->GetTime(&context.startTime, &stop));
    context.segment = state.segment.load();
    return context;
}

// The 32-bit work surface for a layout that is not drawn on in place, or a null first row without memory for it.
SurfaceMemory WorkSurface(FramePassState& state, std::int32_t width, std::int32_t height) {
    if (!EnsureWorkBuffer(state.workBuffer, width, height, kPixelFormat32bppARGB)) return {};
    return {state.workBuffer.AlignedStart(), 4 * width, kPixelFormat32bppARGB};
}

void ConvertRects(RectConversion convert, const FrameRects& rects, BYTE* frame, BYTE* surface, std::int32_t width,
                  std::int32_t height) {
    if (convert == nullptr) return;
    for (const PixelRect& rect : rects.Rects()) convert(frame, surface, width, height, rect);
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
    const std::int32_t width = geometry.width, height = geometry.height;
    if (geometry.entry == nullptr || frame == nullptr || width <= 0 || height <= 0) return S_OK;
    const PixelLayout& layout = *geometry.entry->layout;
    const std::int64_t bytes = layout.frameBytes(width, height);
    if (bytes < 0 || bytes > sample->GetSize()) return S_OK;

    const FrameContext context = ContextOf(state, sample);
    SectionGuard guard(&state.stampLock);
    for (Stamp* stamp : state.drawList) {
        if (stamp != nullptr) stamp->ObserveFrame(context);
    }
    CollectBounds(state, width, height, layout.columnAlignment);
    if (state.rects.Rects().empty()) {
        for (Stamp* stamp : state.drawList) {
            if (stamp != nullptr) stamp->CountFrame();
        }
        return S_OK;
    }
    const SurfaceMemory memory = layout.surfaceOverFrame != nullptr ? layout.surfaceOverFrame(frame, width, height)
                                                                    : WorkSurface(state, width, height);
    if (memory.firstRow == nullptr) return S_OK;  // no work buffer: the stamps are not called
    ConvertRects(layout.toSurface, state.rects, frame, memory.firstRow, width, height);
    DrawingSurface& surface = state.surfaces.SurfaceOver(memory, width, height);
    for (Stamp* stamp : state.drawList) {
        if (stamp != nullptr) stamp->DrawWithBlink(width, height, surface);
    }
    // Every drawing call has reached the memory before it is converted back.
    surface.Flush();
    ConvertRects(layout.fromSurface, state.rects, frame, memory.firstRow, width, height);
    return S_OK;
}
