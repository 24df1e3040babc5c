// The overlay filter: an in-place transform over uncompressed video in the formats of stamping/formats that draws
// its stamps into every frame it passes on. It owns the frame pass's state, holds a GDI+ session for its lifetime,
// and creates a stamp the moment a host asks for that stamp's control interface. Until the first such request it
// hands every frame on untouched.
#pragma once

#include "framework/in_place_transform_filter.h"
#include "stamping/frame_pass.h"
#include "stamps/clock_stamp.h"
#include "stamps/dot_stamp.h"
#include "stamps/drawing/gdiplus_session.h"
#include "stamps/stamp_controls.h"
#include "stamps/text_stamp.h"

#include <memory>

enum class StampKind { kText, kDot, kClock };

class TessmarkFilter final : public InPlaceTransformFilter, public StampOwner {
public:
    // Bypass set, no stamps, GDI+ started (a failed start is not reported: drawing then has no effect).
    explicit TessmarkFilter(IUnknown* outer);
    // The stamps go first, and with them every GDI+ object they hold, then the GDI+ session, then the work
    // buffer, then the framework layers.
    ~TessmarkFilter() override;

    // ITextStamp, IDotStamp and IClockStamp clear the bypass flag and create that stamp afresh (replacing one
    // held), so a second request throws away what the host set before; the interface handed out is the same
    // each time. IStampStyle and IClockSource create nothing and leave the bypass flag alone. Everything else is
    // the base filter's.
    HRESULT InnerQueryInterface(REFIID iid, void** out) override;
    // The frame pass's classification, also kept as the pass's last classification.
    HRESULT AcceptInputType(const AM_MEDIA_TYPE* type) override;
    // The frame pass over the input's geometry, as kept when the connection's type was chosen or, since then, as
    // the last sample that announced a media type gave it.
    HRESULT TransformInPlace(IMediaSample* sample) override;
    // Counted for the stamps (a clock in stream time starts the segment from zero), then passed on.
    HRESULT PassNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // The input's geometry is read once here, when the type is chosen, not on every frame; it goes with the
    // connection.
    HRESULT TypeChosen(PIN_DIRECTION direction, const AM_MEDIA_TYPE* type) override;
    HRESULT ConnectionBroken(PIN_DIRECTION direction) override;
    // A stopped filter gives back the stamps' layers, which only the stream uses: a graph that stands stopped for
    // hours holds no more than the settings. The next frame draws them anew.
    HRESULT EndStreaming() override;

    // Destroys the stamp of the kind held and makes a new one with its default settings (disabled), appended to
    // the draw list, so a replaced stamp draws after the others; the kept style and clock source apply to it.
    // Without memory for it the kind has no stamp until the next request. Takes the stamp lock.
    void EnsureStamp(StampKind kind);

    // StampOwner
    SectionLock* StampLock() override { return &state_.stampLock; }
    TextStamp* CurrentTextStamp() override { return text_.get(); }
    DotStamp* CurrentDotStamp() override { return dot_.get(); }
    ClockStamp* CurrentClockStamp() override { return clock_.get(); }
    KeptStampSettings& KeptSettings() override { return kept_; }

    // What the frame pass works on: read it under the stamp lock while other threads may change the stamps.
    const FramePassState& PassState() const { return state_; }

private:
    // The fresh stamp, or null with the kind's pointer left empty.
    template <typename StampType>
    StampType* Replace(std::unique_ptr<StampType>& stamp);

    // Declared in the reverse of their destruction order: the stamps go before the session, the session before
    // the pass state (the work buffer, then the draw list's storage).
    FramePassState state_;
    FrameGeometry inputGeometry_;  // under the stamp lock
    GdiplusSession gdiplus_;
    TextStampControl textControl_;
    DotStampControl dotControl_;
    ClockStampControl clockControl_;
    StampStyleControl styleControl_;
    ClockSourceControl clockSourceControl_;
    KeptStampSettings kept_;  // under the stamp lock
    // Owned; each is in the draw list exactly once while it exists.
    std::unique_ptr<ClockStamp> clock_;
    std::unique_ptr<TextStamp> text_;
    std::unique_ptr<DotStamp> dot_;
};

// The creation function of the module's factory template: a new filter, with no reference counted yet, or none.
// A null result pointer gives none; without memory, E_OUTOFMEMORY in *result and none. Otherwise *result keeps
// the value the caller put there.
ComObject* CreateTessmarkFilter(IUnknown* outer, HRESULT* result);
