// The input pin of a TransformFilter: IMemInputPin, the streaming half of IPin and the pin identifier "In".
// The upstream pin pushes samples into it on its streaming thread; the pin checks each one against its own and
// the filter's state, records its properties and hands it to the filter's ProcessSample under the streaming
// lock. It keeps the connection's allocator as the input side sees it, and quality messages leave the filter
// upstream through it.
#pragma once

#include "framework/holders.h"
#include "framework/media_type.h"
#include "framework/pin_base.h"

#include <atomic>

class TransformFilter;

class InputPin : public PinBase, public ForwardingInterface<IMemInputPin> {
public:
    InputPin(TransformFilter* filter, const char16_t* name);
    ~InputPin() override;

    HRESULT InnerQueryInterface(REFIID iid, void** out) override;
    HRESULT Deactivate() override;
    HRESULT AcceptsType(const AM_MEDIA_TYPE* type) override;
    HRESULT AdoptType(const AM_MEDIA_TYPE* type) override;
    HRESULT VetPeer(IPin* peer) override;
    HRESULT DropConnection() override;
    HRESULT ConcludeConnection(IPin* peer) override;
    // Whether a sample or an end of stream may pass now: S_OK, S_FALSE while flushing, or the failure.
    virtual HRESULT StreamingCheck();

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;
    // IPin
    HRESULT STDMETHODCALLTYPE QueryId(char16_t** id) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IQualityControl: a message sent to the input pin goes nowhere.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;

    // Records the sample's properties and refuses it (any result but S_OK) when it may not pass.
    HRESULT AdmitSample(IMediaSample* sample);
    HRESULT EnterFlush();
    HRESULT LeaveFlush();
    // To the quality sink, else to the upstream pin; VFW_E_NOT_FOUND when neither takes it.
    HRESULT PassQualityUpstream(const Quality& quality);

    IMemAllocator* Allocator() const { return allocator_.get(); }  // does not add a reference
    bool ReadOnly() const { return readOnly_; }
    bool IsFlushing() const { return flushing_.load(std::memory_order_relaxed); }
    // The properties of the sample being received; valid until the filter's ProcessSample returns.
    const AM_SAMPLE2_PROPERTIES& SampleProperties() const { return sampleProperties_; }

protected:
    TransformFilter* Transform() const { return owner_; }

private:
    bool BothSidesConnected() const;
    void ReadPropertiesOneByOne(IMediaSample* sample);
    void ReleaseAdmittedType();

    ComPtr<IMemAllocator> allocator_;  // holds a reference
    bool readOnly_ = false;
    // Written under the filter lock, read on the streaming thread.
    std::atomic<bool> flushing_{false};
    AM_SAMPLE2_PROPERTIES sampleProperties_{};
    TransformFilter* owner_;  // does not hold a reference: the filter owns the pin
    // The copy of a new media type that a sample without IMediaSample2 handed over through GetMediaType. The
    // recorded properties point at it until the filter's ProcessSample for that sample has returned.
    TaskMediaType admittedType_;
};
