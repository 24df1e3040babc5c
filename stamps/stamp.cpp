/*
 * Holds the state that stamps share and steps a blink cycle that counts frames, not time.
 * DrawWithBlink decides from the current phase whether to draw, then CountFrame moves the cycle on
 * for the next frame.
 */
#include "stamps/stamp.h"

#include <cmath>

namespace {

// Offsets whose truncation toward zero fits an int32.
bool FitsPixelOffset(double offset) { return std::isfinite(offset) && offset > -2147483649.0 && offset < 2147483648.0; }

}  // namespace

Stamp::~Stamp() = default;

void Stamp::SetEnabled(bool enabled) { enabled_ = enabled; }

bool Stamp::FrameBounds(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect* bounds) {
    *bounds = PixelRect{0, 0, frameWidth, frameHeight};
    return !bounds->Empty();
}

void Stamp::ObserveFrame(const FrameContext&) {}

void Stamp::ReleaseCachedDrawing() {}

void Stamp::DrawWithBlink(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) {
    // Drawn before counting, so the frame on which a visible phase ends still shows the stamp.
    if (ShowsOnThisFrame()) Draw(frameWidth, frameHeight, surface);
    CountFrame();
}

void Stamp::CountFrame() {
    if (!enabled_ || !blink_) return;
    // The count never passes the period it is compared with, so it cannot overflow.
    const std::uint32_t period = static_cast<std::uint32_t>(visiblePhase_ ? onPeriod_ : offPeriod_);
    // With a period of 2, successive frames meet counts 0, 1 and 2, and the third flips the phase.
    if (frameCounter_ >= period) {
        frameCounter_ = 0;
        visiblePhase_ = !visiblePhase_;
    } else {
        ++frameCounter_;
    }
}

HRESULT Stamp::GetBlinkPeriods(LONG* onPeriod, LONG* offPeriod) const {
    if (onPeriod == nullptr || offPeriod == nullptr) return E_POINTER;
    *onPeriod = onPeriod_;
    *offPeriod = offPeriod_;
    return S_OK;
}

void Stamp::SetBlinkPeriods(LONG onPeriod, LONG offPeriod) {
    onPeriod_ = onPeriod;
    offPeriod_ = offPeriod;
}

HRESULT Stamp::GetPosition(StampPosition* position) const {
    if (position == nullptr) return E_POINTER;
    position->x = x_;
    position->y = y_;
    return S_OK;
}

HRESULT Stamp::SetPosition(const StampPosition* position) {
    if (position == nullptr) return E_POINTER;
    x_ = position->x;
    y_ = position->y;
    return S_OK;
}

// Both outputs are written even when the result is false. A frame 1920 wide at x 0.25 gives left
// 480; a NaN or infinite fraction fails the test.
bool Stamp::PixelOrigin(std::int32_t frameWidth, std::int32_t frameHeight, double* left, double* top) const {
    *left = static_cast<double>(frameWidth) * static_cast<double>(x_);
    *top = static_cast<double>(frameHeight) * static_cast<double>(y_);
    return FitsPixelOffset(*left) && FitsPixelOffset(*top);
}
