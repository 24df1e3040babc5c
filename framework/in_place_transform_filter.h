// A transform filter whose subclass changes each sample's data where it lies. Its pins let the media types and
// the allocator of the downstream connection reach through to the upstream connection, so that normally one and
// the same sample travels through: the filter modifies it and hands it on. When the two connections end up with
// different allocators, each sample is first copied into a buffer of the output allocator.
#pragma once

#include "framework/input_pin.h"
#include "framework/output_pin.h"
#include "framework/transform_filter.h"

class InPlaceTransformFilter;

// "Input": offers upstream the downstream pin's types and allocator.
class InPlaceInputPin : public InputPin {
public:
    InPlaceInputPin(InPlaceTransformFilter* filter, const char16_t* name);

    // The filter's own pins are refused (VFW_E_CIRCULAR_GRAPH), whatever they answer.
    HRESULT VetPeer(IPin* peer) override;
    HRESULT AcceptsType(const AM_MEDIA_TYPE* type) override;
    HRESULT ConcludeConnection(IPin* peer) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override;
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;

private:
    // A read-only upstream allocator with a filter that writes: the output side gets an allocator of its own.
    HRESULT SeparateOutputAllocator(IMemAllocator* upstream);

    InPlaceTransformFilter* owner_;  // does not hold a reference: the filter owns the pin
};

// "Output": offers downstream the upstream pin's types.
class InPlaceOutputPin : public OutputPin {
public:
    InPlaceOutputPin(InPlaceTransformFilter* filter, const char16_t* name);
    ~InPlaceOutputPin() override;

    // The filter's own pins are refused (VFW_E_CIRCULAR_GRAPH), whatever they answer.
    HRESULT VetPeer(IPin* peer) override;
    HRESULT AcceptsType(const AM_MEDIA_TYPE* type) override;
    HRESULT ConcludeConnection(IPin* peer) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override;

    // Holds allocator (reference added before the old one is dropped).
    void TakeAllocator(IMemAllocator* allocator) { HoldAllocator(allocator); }

private:
    InPlaceTransformFilter* owner_;  // does not hold a reference: the filter owns the pin
};

class InPlaceTransformFilter : public TransformFilter {
public:
    // modifiesData: the subclass writes into the samples, so a read-only upstream allocator cannot be shared.
    InPlaceTransformFilter(IUnknown* outer, REFCLSID classId, bool modifiesData);

    // Creates both pins on first demand.
    PinBase* PinAt(int index) override;
    HRESULT TransformToOutput(IMediaSample* input, IMediaSample* output) override;
    HRESULT AcceptTypePair(const AM_MEDIA_TYPE* inputType, const AM_MEDIA_TYPE* outputType) override;
    HRESULT SizeOutputBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT OfferOutputType(int index, MediaType* type) override;
    HRESULT ConnectionMade(PIN_DIRECTION direction, IPin* receivingPin) override;
    HRESULT ProcessSample(IMediaSample* sample) override;
    // Changes the sample's data in place, on the streaming thread under the streaming lock. S_OK delivers the
    // sample, S_FALSE drops it (a quality drop), anything else is not delivered and is Receive's result.
    virtual HRESULT TransformInPlace(IMediaSample* sample) = 0;

    bool ModifiesData() const { return modifiesData_; }
    // Both connections on one allocator (pointer identity).
    bool PinsShare() const;
    InPlaceInputPin* InPlaceInput() const { return static_cast<InPlaceInputPin*>(Input()); }
    InPlaceOutputPin* InPlaceOutput() const { return static_cast<InPlaceOutputPin*>(Output()); }

protected:
    // A buffer of the output allocator carrying source's data and properties, or null.
    ComPtr<IMediaSample> CopySample(IMediaSample* source);

private:
    bool modifiesData_;
    // Guards the first creation of the pins, which any thread may trigger (FindPin, EnumPins). Innermost: nothing
    // else is taken or called while it is held.
    SectionLock pinCreationLock_;
};
