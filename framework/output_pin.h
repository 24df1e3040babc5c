// The output pin of a TransformFilter: it settles the allocator of its connection, hands samples and stream
// events to the downstream pin, commits and decommits the allocator as the filter starts and stops, passes
// quality messages from downstream to the filter and, when the filter does not take them, upstream, and answers
// the seeking interfaces through the platform's seeking pass-through.
#pragma once

#include "framework/holders.h"
#include "framework/object_model.h"
#include "framework/pin_base.h"

class TransformFilter;

class OutputPin : public PinBase {
public:
    OutputPin(TransformFilter* filter, const char16_t* name);
    ~OutputPin() override;

    HRESULT InnerQueryInterface(REFIID iid, void** out) override;
    HRESULT Activate() override;
    HRESULT Deactivate() override;
    HRESULT AcceptsType(const AM_MEDIA_TYPE* type) override;
    HRESULT AdoptType(const AM_MEDIA_TYPE* type) override;
    HRESULT VetPeer(IPin* peer) override;
    HRESULT DropConnection() override;
    HRESULT ConcludeConnection(IPin* peer) override;
    HRESULT ProposeType(int index, MediaType* type) override;

    // Settles the allocator with the downstream pin: its own if it takes the sizing, else one of ours.
    virtual HRESULT ChooseAllocator(IMemInputPin* transport, IMemAllocator** allocator);
    virtual HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties);
    virtual HRESULT ObtainBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
    virtual HRESULT SendSample(IMediaSample* sample);
    virtual HRESULT CreateOwnAllocator(IMemAllocator** allocator);
    virtual HRESULT SendEndOfStream();
    virtual HRESULT SendBeginFlush();
    virtual HRESULT SendEndFlush();
    virtual HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // IPin
    HRESULT STDMETHODCALLTYPE QueryId(char16_t** id) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    // IQualityControl: from downstream, to the filter and, if it does not take it, upstream.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;

    IMemAllocator* Allocator() const { return allocator_.get(); }  // does not add a reference
    IMemInputPin* Transport() const { return transport_.get(); }   // does not add a reference

protected:
    TransformFilter* Transform() const { return owner_; }
    // Holds allocator (the reference is added before the old one is dropped), without telling anyone.
    void HoldAllocator(IMemAllocator* allocator) { allocator_ = ComPtr<IMemAllocator>(allocator); }
    HRESULT ChooseHeldAllocator() { return ChooseAllocator(transport_.get(), allocator_.put()); }

private:
    bool InputConnected() const;
    HRESULT OfferAllocator(IMemInputPin* transport, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);
    HRESULT AnswerSeeking(REFIID iid, void** out);

    ComPtr<IMemAllocator> allocator_;  // holds a reference
    ComPtr<IMemInputPin> transport_;   // holds a reference: the connected peer's IMemInputPin
    TransformFilter* owner_;           // does not hold a reference: the filter owns the pin
    // Holds a reference on the inner IUnknown of the aggregated pass-through; null until the first request.
    ComPtr<IUnknown> seeking_;
    // Makes two first requests on two threads create one pass-through. It guards nothing else, and no framework
    // lock is taken under it.
    SectionLock seekingCreation_;
};
