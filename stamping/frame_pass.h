// The frame stamping pass: given one media sample holding an uncompressed video frame, classify the input
// connection's media type, put a drawing surface over the frame (directly over RGB24, over the work buffer after a
// conversion for YUY2), let every stamp of the draw list draw through its blink cycle, and release the surface,
// so that the stamps end up in the frame's own bytes.
//
// The pass never reads or writes outside the sample's buffer: a sample smaller than the frame the connection
// describes, a YUY2 frame of odd width and dimensions whose byte count does not fit 32 bits are all delivered
// untouched (S_OK).
#pragma once

#include "framework/object_model.h"
#include "framework/platform/streaming.h"
#include "stamping/work_buffer.h"
#include "stamps/stamp.h"

#include <atomic>
#include <cstdint>
#include <vector>

// How a media type lays out its frames: 0 for a type the pass does not take, otherwise subtype and format type.
using FrameFormat = std::int32_t;
constexpr FrameFormat kFrameFormatNone = 0;
constexpr FrameFormat kFrameFormatRgb24VideoInfo = 1;
constexpr FrameFormat kFrameFormatRgb24VideoInfo2 = 2;
constexpr FrameFormat kFrameFormatYuy2VideoInfo = 3;
constexpr FrameFormat kFrameFormatYuy2VideoInfo2 = 4;

// What the pass works on, owned by the overlay filter. The stamp lock keeps the filter's stamp creation and its
// control methods from changing the stamps or the draw list while the pass draws; the two flags below are also
// read outside that exclusion (the pass tests the bypass flag first, a pin's type test writes the classification),
// hence atomic.
struct FramePassState {
    // Serialises the stamps and the draw list between the host's threads (stamp creation and replacement in the
    // filter's interface lookup, every control method) and the drawing of each frame on the streaming thread.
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
    WorkBuffer workBuffer;                                   // the YUY2 path's scratch frame
    std::atomic<std::uint32_t> segment{0};                   // counts the new segments the filter passed on
};

// Stores 0 in *format, then 1 to 4 with S_OK for video in RGB24 or YUY2 with a VIDEOINFOHEADER (at least 88
// bytes) or VIDEOINFOHEADER2 (at least 112 bytes) block; VFW_E_TYPE_NOT_ACCEPTED for anything else, a type that
// announces a block without one included. The fields of the block are not examined.
HRESULT ClassifyFrameFormat(const AM_MEDIA_TYPE* type, FrameFormat* format);

// The pass, run as the overlay filter's in-place transform on the streaming thread. `connectionType` is the input
// connection's media type; the sample's own type and data length are not consulted. The stamps see the sample's
// start time, if it has one, and the segment count (FrameContext). S_OK whether or not anything
// was drawn; only a failing GetPointer (or a null sample, E_POINTER) is reported.
HRESULT StampFrame(FramePassState& state, IMediaSample* sample, const AM_MEDIA_TYPE& connectionType);

// The two branches, for a frame the caller has checked to fit its buffer: a bottom-up RGB24 DIB of
// (3 x width rounded up to 4) x height bytes, or packed YUY2 of 2 x width x height bytes with an even width. Both
// give S_OK.
HRESULT StampRgb24Frame(FramePassState& state, std::int32_t width, std::int32_t height, BYTE* frame,
                        const FrameContext& context = FrameContext{});
HRESULT StampYuy2Frame(FramePassState& state, std::int32_t width, std::int32_t height, BYTE* frame,
                       const FrameContext& context = FrameContext{});
