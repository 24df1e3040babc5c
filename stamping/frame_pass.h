// The frame stamping pass: given one media sample holding an uncompressed video frame of the geometry its media
// type gives, let every stamp of the draw list draw into the frame's own bytes through its blink cycle.
//
// Only what the stamps draw on changes: each stamp that shows on the frame reports the rectangle it will draw on,
// and a layout drawn on through the 32-bit work surface (YUY2, NV12, ...) has just those rectangles, widened to its
// blocks, converted there, and back only in the blocks where the drawing changed a pixel, so every other pixel of
// the frame keeps its bytes. A frame on which no stamp shows is neither converted nor drawn on. Frame formats are
// rows of the table in stamping/formats; the pass does not know one from another.
//
// The pass never reads or writes outside the sample's buffer: a sample smaller than the frame its type describes, a
// frame its layout cannot divide into blocks (an odd YUY2 width) and dimensions whose byte count does not fit 32
// bits are all delivered untouched (S_OK).
#pragma once

#include "framework/object_model.h"
#include "framework/platform/streaming.h"
#include "stamping/formats/frame_formats.h"
#include "stamping/surface_cache.h"
#include "stamping/work_buffer.h"
#include "stamps/stamp.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The rectangles the stamps of one frame draw on, aligned for the frame's layout. Past its capacity the last one
// grows to take in the rest, which converts more than needed but never less.
class FrameRects {
public:
    void Clear() { count_ = 0; }
    void Add(const PixelRect& rect);
    std::span<const PixelRect> Rects() const { return {rects_.data(), count_}; }

private:
    static constexpr std::size_t kCapacity = 8;
    std::array<PixelRect, kCapacity> rects_{};
    std::size_t count_ = 0;
};

// What the pass works on, owned by the overlay filter. The stamp lock keeps the filter's stamp creation and its
// control methods from changing the stamps, the draw list or the connection's geometry while the pass runs; the
// two flags below are also read outside that exclusion (the pass tests the bypass flag first, a pin's type test
// writes the classification), hence atomic.
struct FramePassState {
    // Serialises the stamps, the draw list and the geometry between the host's and the graph's threads (stamp
    // creation and replacement in the filter's interface lookup, every control method, a new connection type) and
    // the pass on the streaming thread, which holds it from the stamps' bounds to the last converted rectangle.
    //
    // Lock order: the filter lock, then the streaming lock, then this stamp lock. It is the innermost lock: while
    // it is held no other lock of the filter is taken and nothing outside the filter is called but the stamps and
    // the drawing library beneath them, which call nothing back (their own locks are leaves). So its holder never
    // waits for another thread, and a thread that waits for it, whatever it holds, waits only for that holder to
    // finish: no cycle of waits can form through it. Whoever hands out an interface (AddRef may reach an
    // aggregating outer object) or touches a sample does so outside it.
    SectionLock stampLock;
    std::atomic<bool> bypass{true};                          // while set the pass returns at once
    std::vector<Stamp*> drawList;                            // in order of creation; does not own the stamps
    std::atomic<FrameFormat> frameFormat{kFrameFormatNone};  // the last classification
    WorkBuffer workBuffer;                                   // the 32-bit work surface of converted layouts
    SurfaceCache surfaces;                                   // over the work buffer and frames drawn in place
    FrameRects rects;                                        // of the frame in progress
    std::atomic<std::uint32_t> segment{0};                   // counts the new segments the filter passed on
};

// Stores 0 in *format, then the row's value with S_OK for video in a subtype of the format table with a
// VIDEOINFOHEADER (at least 88 bytes) or VIDEOINFOHEADER2 (at least 112 bytes) block; VFW_E_TYPE_NOT_ACCEPTED for
// anything else, a type that announces a block without one included. The fields of the block are not examined.
HRESULT ClassifyFrameFormat(const AM_MEDIA_TYPE* type, FrameFormat* format);

// The pass, run as the overlay filter's in-place transform on the streaming thread, over a frame of the geometry
// the filter keeps for its input (the data length is not consulted, only the buffer's size). S_OK whether or not
// anything was drawn; only a failing GetPointer (or a null sample, E_POINTER) is reported.
// Every stamp is first told the sample's start time, if it has one, and the segment count (FrameContext).
HRESULT StampFrame(FramePassState& state, IMediaSample* sample, const FrameGeometry& geometry);
// The same over the geometry of a media type, read afresh.
HRESULT StampFrame(FramePassState& state, IMediaSample* sample, const AM_MEDIA_TYPE& connectionType);
