// A filter with one input pin and one output pin that processes each sample arriving at its input and passes
// the result on through its output. It owns both pins and both locks, supplies Stop, Pause and FindPin, and
// defines the hooks through which the pins consult and inform the concrete filter.
//
// Locks: the filter lock guards state and connections; the streaming lock is held while a sample or an end of
// stream is processed and while streaming starts or ends. Where both are held the filter lock comes first, and
// nothing takes the filter lock while holding the streaming lock.
#pragma once

#include "framework/filter_base.h"
#include "framework/media_type.h"
#include "framework/object_model.h"

#include <atomic>
#include <memory>

class InputPin;
class OutputPin;

class TransformFilter : public FilterBase {
public:
    TransformFilter(IUnknown* outer, REFCLSID classId);
    ~TransformFilter() override;

    int PinCount() override;

    // The hooks, in their table order. The direction is PINDIR_INPUT from the input pin, PINDIR_OUTPUT from the
    // output pin.
    virtual HRESULT TransformToOutput(IMediaSample* input, IMediaSample* output) = 0;
    virtual HRESULT AcceptInputType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT AcceptTypePair(const AM_MEDIA_TYPE* inputType, const AM_MEDIA_TYPE* outputType) = 0;
    virtual HRESULT SizeOutputBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT OfferOutputType(int index, MediaType* type) = 0;
    // Both locks are held.
    virtual HRESULT BeginStreaming();
    virtual HRESULT EndStreaming();
    // S_FALSE: not handled here, the message goes upstream.
    virtual HRESULT AdjustQuality(Quality quality);
    virtual HRESULT TypeChosen(PIN_DIRECTION direction, const AM_MEDIA_TYPE* type);
    virtual HRESULT VetConnection(PIN_DIRECTION direction, IPin* peer);
    virtual HRESULT ConnectionBroken(PIN_DIRECTION direction);
    virtual HRESULT ConnectionMade(PIN_DIRECTION direction, IPin* receivingPin) = 0;
    // On the streaming thread, under the streaming lock.
    virtual HRESULT ProcessSample(IMediaSample* sample) = 0;
    virtual HRESULT PassEndOfStream();
    virtual HRESULT PassBeginFlush();
    virtual HRESULT PassEndFlush();
    virtual HRESULT PassNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // IMediaFilter / IBaseFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE FindPin(const char16_t* id, IPin** pin) override;

    SectionLock* StreamingLock() { return &streamingLock_; }
    InputPin* Input() const { return inputPin_.get(); }
    OutputPin* Output() const { return outputPin_.get(); }

protected:
    bool SampleSkipped() const { return sampleSkipped_.load(); }
    void SetSampleSkipped(bool value) { sampleSkipped_.store(value); }
    bool QualityChangeRaised() const { return qualityChangeRaised_.load(); }
    void SetQualityChangeRaised(bool value) { qualityChangeRaised_.store(value); }

private:
    bool BothPinsConnected() const;
    HRESULT EnterPaused();

    bool endOfStreamSent_ = false;  // under the filter lock
    // Written on the streaming thread and by Pause.
    std::atomic<bool> sampleSkipped_{false};
    std::atomic<bool> qualityChangeRaised_{false};
    SectionLock filterLock_;
    SectionLock streamingLock_;

protected:
    // Owned; created together by the subclass's PinAt, deleted (input first) before the locks go.
    std::unique_ptr<InputPin> inputPin_;
    std::unique_ptr<OutputPin> outputPin_;
};
