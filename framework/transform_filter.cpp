/*
 * Runs the stop and pause transitions of a filter with one input and one output, and supplies
 * neutral defaults for the optional hooks. Pausing from stopped with both pins connected calls
 * BeginStreaming, and Stop answers with EndStreaming; with a pin missing or unconnected, both only
 * change the state. End of stream, flushes and new segments go straight to the output pin.
 */
#include "framework/transform_filter.h"

#include "framework/input_pin.h"
#include "framework/output_pin.h"

#include <string_view>

TransformFilter::TransformFilter(IUnknown* outer, REFCLSID classId) : FilterBase(outer, &filterLock_, classId) {}

TransformFilter::~TransformFilter() {
    // Reset explicitly because members are destroyed in reverse order of declaration, which would
    // delete the output pin first.
    inputPin_.reset();
    outputPin_.reset();
}

int TransformFilter::PinCount() { return 2; }

HRESULT TransformFilter::BeginStreaming() { return S_OK; }

HRESULT TransformFilter::EndStreaming() { return S_OK; }

HRESULT TransformFilter::AdjustQuality(Quality) { return S_FALSE; }

HRESULT TransformFilter::TypeChosen(PIN_DIRECTION, const AM_MEDIA_TYPE*) { return S_OK; }

HRESULT TransformFilter::VetConnection(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT TransformFilter::ConnectionBroken(PIN_DIRECTION) { return S_OK; }

HRESULT TransformFilter::PassEndOfStream() { return outputPin_ ? outputPin_->SendEndOfStream() : S_OK; }

HRESULT TransformFilter::PassBeginFlush() { return outputPin_ ? outputPin_->SendBeginFlush() : S_OK; }

HRESULT TransformFilter::PassEndFlush() { return outputPin_ ? outputPin_->SendEndFlush() : S_OK; }

HRESULT TransformFilter::PassNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return outputPin_ ? outputPin_->SendNewSegment(start, stop, rate) : S_OK;
}

bool TransformFilter::BothPinsConnected() const {
    return inputPin_ && inputPin_->IsConnected() && outputPin_ && outputPin_->IsConnected();
}

HRESULT TransformFilter::FindPin(const char16_t* id, IPin** pin) {
    if (pin == nullptr) return E_POINTER;
    *pin = nullptr;
    int index = -1;
    // The match is exact and case-sensitive; a null id falls through to VFW_E_NOT_FOUND.
    if (id != nullptr && std::u16string_view(id) == u"In") index = 0;
    if (id != nullptr && std::u16string_view(id) == u"Out") index = 1;
    if (index < 0) return VFW_E_NOT_FOUND;
    PinBase* found = PinAt(index);
    if (found == nullptr) return E_OUTOFMEMORY;
    *pin = found->AsPin();
    (*pin)->AddRef();
    return S_OK;
}

HRESULT TransformFilter::Stop() {
    SectionGuard filterGuard(FilterLock());
    if (State() == State_Stopped) return S_OK;
    if (!BothPinsConnected()) {
        // Still after any Receive in progress: once stopped, the graph may connect the other pin under it.
        SectionGuard streamingGuard(&streamingLock_);
        SetState(State_Stopped);
        endOfStreamSent_ = false;
        return S_OK;
    }
    // Decommitting the input allocator first releases an upstream thread waiting for a buffer; the streaming
    // lock then waits for a Receive or EndOfStream in progress.
    inputPin_->Deactivate();
    SectionGuard streamingGuard(&streamingLock_);
    // Deactivated only under the streaming lock, so no sample still being processed is using the
    // output.
    outputPin_->Deactivate();
    HRESULT hr = EndStreaming();
    // If EndStreaming fails, the state stays as it was, so another Stop goes through the sequence
    // again.
    if (SUCCEEDED(hr)) {
        SetState(State_Stopped);
        endOfStreamSent_ = false;
    }
    return hr;
}

HRESULT TransformFilter::Pause() {
    SectionGuard filterGuard(FilterLock());
    HRESULT hr = EnterPaused();
    // Both flags are cleared on every Pause, even one that fails or finds the filter already
    // paused.
    SetSampleSkipped(false);
    SetQualityChangeRaised(false);
    return hr;
}

HRESULT TransformFilter::EnterPaused() {
    if (State() == State_Paused) return S_OK;
    if (!inputPin_ || !inputPin_->IsConnected()) {
        // Without an input the stream is over from the start.
        if (outputPin_ && !endOfStreamSent_) {
            // Sent once per run: going from running back to paused finds the flag set, and Stop
            // clears it.
            outputPin_->SendEndOfStream();
            endOfStreamSent_ = true;
        }
        SetState(State_Paused);
        return S_OK;
    }
    // With nothing downstream, BeginStreaming is skipped; Stop skips EndStreaming in the same
    // case.
    if (!outputPin_ || !outputPin_->IsConnected()) {
        SetState(State_Paused);
        return S_OK;
    }
    // Pausing from running keeps the streaming already begun. A failed BeginStreaming returns
    // before the state changes, and the streaming lock is released before the base class pauses.
    if (State() == State_Stopped) {
        SectionGuard streamingGuard(&streamingLock_);
        HRESULT hr = BeginStreaming();
        if (FAILED(hr)) return hr;
    }
    return FilterBase::Pause();
}
