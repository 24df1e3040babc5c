// The abstract base of the overlay elements: whether a stamp is enabled, its blink cycle counted in frames, and its
// position as fractions of the frame size. DrawWithBlink is the per-frame entry point of the frame pass.
//
// A stamp takes no lock: whoever owns it serialises its setters (on host threads) with DrawWithBlink (on the
// streaming thread).
#pragma once

#include "framework/platform/platform.h"
#include "stamps/drawing/drawing_surface.h"
#include "stamps/pixel_rect.h"
#include "stamps/stamp_records.h"

#include <cstdint>

// What the frame pass knows of the frame beyond its pixels: the sample's start time, when it has one, and which
// segment it belongs to.
struct FrameContext {
    bool timed = false;         // the sample carries a start time
    LONGLONG startTime = 0;     // 100-nanosecond units within the segment
    std::uint32_t segment = 0;  // changes with every new segment, as after a seek
};

class Stamp {
public:
    Stamp(const Stamp&) = delete;
    Stamp& operator=(const Stamp&) = delete;
    virtual ~Stamp();

    virtual void SetEnabled(bool enabled);
    // Draws the stamp on the surface when it is enabled; nothing otherwise.
    virtual void Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) = 0;
    // The pixels of the frame the next Draw may change, cut to the frame; false when it draws none. Asked right
    // before that Draw on a frame the stamp shows on: a stamp whose content depends on the moment (the clock)
    // fixes it here for the Draw that follows. This base answers the whole frame.
    virtual bool FrameBounds(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect* bounds);

    // Told of every frame the pass runs, first, whether the stamp shows on it or not; nothing by default.
    virtual void ObserveFrame(const FrameContext& frame);
    // Gives back what the stamp keeps only to draw faster (a layer of its drawing), as when the stream stops; the
    // next draw makes it again. Nothing by default.
    virtual void ReleaseCachedDrawing();

    // Runs the blink cycle for one frame and draws when the stamp shows on it. A disabled stamp neither draws nor
    // counts the frame. A phase ends on the frame at which its count reaches its period, both taken as unsigned
    // 32-bit values, so the visible phase spans onPeriod + 1 frames and the hidden one offPeriod + 1, and a
    // period of -1 keeps its phase until the count wraps (a host passes it to keep a stamp shown); a period
    // lowered below the count already reached ends the running phase on the next frame.
    void DrawWithBlink(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface);
    // Whether DrawWithBlink would draw on this frame: enabled, and not blinking or in the visible phase.
    bool ShowsOnThisFrame() const { return enabled_ && (!blink_ || visiblePhase_); }
    // DrawWithBlink's count of the frame without the drawing, for a frame on which nothing shows.
    void CountFrame();

    bool IsEnabled() const { return enabled_; }
    // Phase and count are left as they stand.
    void SetBlink(bool blink) { blink_ = blink; }
    HRESULT GetBlinkPeriods(LONG* onPeriod, LONG* offPeriod) const;
    // Phase and count are left as they stand.
    void SetBlinkPeriods(LONG onPeriod, LONG offPeriod);
    HRESULT GetPosition(StampPosition* position) const;
    // Neither clamped nor tested: a position that gives no pixel offset draws nothing.
    HRESULT SetPosition(const StampPosition* position);

protected:
    Stamp() = default;

    // The position in pixels of a frame: frame size times fraction, formed in double precision. False when a
    // product is not finite or its truncation does not fit a 32-bit pixel offset; the stamp then draws nothing.
    bool PixelOrigin(std::int32_t frameWidth, std::int32_t frameHeight, double* left, double* top) const;

    bool enabled_ = false;

private:
    bool blink_ = false;
    bool visiblePhase_ = false;  // a stamp starts hidden
    float x_ = 0.0f;
    float y_ = 0.0f;
    std::uint32_t frameCounter_ = 0;
    std::int32_t onPeriod_ = 8;  // compared with the count as unsigned
    std::int32_t offPeriod_ = 8;
};
