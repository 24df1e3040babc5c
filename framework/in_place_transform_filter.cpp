/*
 * Joins the upstream and downstream connections of a filter that works on samples in place. While
 * connecting, each pin passes type questions to the peer on the opposite side, and the input pin
 * does the same with allocators, so both connections tend towards one type and one allocator.
 * ConnectionMade asks for the other side to be reconnected when a new connection calls for it.
 * While streaming, ProcessSample compares the two allocators by pointer: if they match, the
 * incoming sample itself is transformed and sent on, otherwise CopySample first moves it into an
 * output buffer.
 */
#include "framework/in_place_transform_filter.h"
#include "framework/platform/fault_points.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// More than was wanted is fine, less in any one field is not: for 4 buffers of 1000 bytes, a grant
// of 6 by 1000 passes and 4 by 512 fails. The prefix is not compared.
bool GrantsLess(const ALLOCATOR_PROPERTIES& granted, const ALLOCATOR_PROPERTIES& wanted) {
    return granted.cBuffers < wanted.cBuffers || granted.cbBuffer < wanted.cbBuffer || granted.cbAlign < wanted.cbAlign;
}

// The part of a sample's properties that a copy takes over: everything up to and including the media type, not
// the buffer pointer and size.
constexpr DWORD kCopiedPropertiesLength = offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) + sizeof(AM_MEDIA_TYPE*);

// Each side hands questions on to the peer of the other side (types, type tests, allocators): with a pin of the
// filter itself as a peer they would come back to the filter without end.
bool IsOwnPin(const InPlaceTransformFilter* filter, IPin* peer) {
    return peer == filter->Input()->AsPin() || peer == filter->Output()->AsPin();
}

}  // namespace

// ---- InPlaceInputPin

InPlaceInputPin::InPlaceInputPin(InPlaceTransformFilter* filter, const char16_t* name)
    : InputPin(filter, name), owner_(filter) {}

HRESULT InPlaceInputPin::VetPeer(IPin* peer) {
    if (IsOwnPin(owner_, peer)) return VFW_E_CIRCULAR_GRAPH;
    return InputPin::VetPeer(peer);
}

// The filter's own verdict comes first; downstream is asked only about types the filter can
// handle, and its answer is then final.
HRESULT InPlaceInputPin::AcceptsType(const AM_MEDIA_TYPE* type) {
    HRESULT hr = owner_->AcceptInputType(type);
    if (hr != S_OK) return hr;
    OutputPin* output = owner_->Output();
    if (output->IsConnected()) return output->Peer()->QueryAccept(type);
    return S_OK;
}

HRESULT InPlaceInputPin::ConcludeConnection(IPin* peer) {
    HRESULT hr = PinBase::ConcludeConnection(peer);
    if (FAILED(hr)) return hr;
    // May lead to the output being reconnected, when its type differs from the one just agreed
    // here.
    return owner_->ConnectionMade(PINDIR_INPUT, peer);
}

// The pin has no types of its own to propose, so without a downstream peer there is nothing to
// enumerate.
HRESULT InPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    OutputPin* output = owner_->Output();
    if (!output->IsConnected()) return VFW_E_NOT_CONNECTED;
    return output->Peer()->EnumMediaTypes(enumerator);
}

HRESULT InPlaceInputPin::GetAllocator(IMemAllocator** allocator) {
    if (allocator == nullptr) return E_POINTER;
    SectionGuard guard(Lock());
    InPlaceOutputPin* output = owner_->InPlaceOutput();
    if (!output->IsConnected()) return InputPin::GetAllocator(allocator);
    // The downstream pin's allocator, so that upstream fills the buffers that go downstream.
    HRESULT hr = output->Transport()->GetAllocator(allocator);
    // The output pin holds the same allocator from now on, which is what PinsShare later looks
    // for. The reference returned to upstream is separate from the one the output takes.
    if (SUCCEEDED(hr) && *allocator != nullptr) output->TakeAllocator(*allocator);
    return hr;
}

HRESULT InPlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (allocator == nullptr) return E_POINTER;
    SectionGuard guard(Lock());
    InPlaceOutputPin* output = owner_->InPlaceOutput();
    if (!output->IsConnected()) return InputPin::NotifyAllocator(allocator, readOnly);

    HRESULT hr = S_OK;
    // Only the combination of read-only buffers and a writing filter forces two allocators. In the
    // other cases downstream is told of upstream's allocator, with the read-only flag passed
    // along.
    if (readOnly && owner_->ModifiesData()) {
        hr = SeparateOutputAllocator(allocator);
        if (FAILED(hr)) return hr;
    } else {
        hr = output->Transport()->NotifyAllocator(allocator, readOnly);
        if (FAILED(hr)) return hr;
        output->TakeAllocator(allocator);
    }
    // Comes after the output side has agreed; a refusal downstream returns earlier and leaves the
    // input pin's handling undone.
    InputPin::NotifyAllocator(allocator, readOnly);
    return hr;
}

// Reuses the allocator the output already holds, else asks downstream for one, else creates one.
// It is then shaped like upstream's and announced downstream.
HRESULT InPlaceInputPin::SeparateOutputAllocator(IMemAllocator* upstream) {
    InPlaceOutputPin* output = owner_->InPlaceOutput();
    HRESULT obtained = S_OK;
    if (output->Allocator() == nullptr) {
        ComPtr<IMemAllocator> fresh;
        obtained = output->Transport()->GetAllocator(fresh.put());
        if (FAILED(obtained) || !fresh) obtained = output->CreateOwnAllocator(fresh.put());
        if (SUCCEEDED(obtained) && fresh) output->TakeAllocator(fresh.get());
    }
    IMemAllocator* outputAllocator = output->Allocator();
    // The same allocator on both sides would have the filter write into the read-only buffers, so
    // this is refused before anything is reconfigured.
    if (upstream == outputAllocator) return E_FAIL;
    if (FAILED(obtained)) return obtained;
    if (outputAllocator == nullptr) return E_POINTER;

    ALLOCATOR_PROPERTIES wanted = {};
    HRESULT hr = upstream->GetProperties(&wanted);
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES granted = {};
    // Asks for upstream's count, size and alignment, so that a full upstream sample fits into one
    // output buffer when CopySample runs.
    hr = outputAllocator->SetProperties(&wanted, &granted);
    if (FAILED(hr)) return hr;
    if (GrantsLess(granted, wanted)) return E_FAIL;
    return output->Transport()->NotifyAllocator(outputAllocator, FALSE);
}

HRESULT InPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
    OutputPin* output = owner_->Output();
    if (!output->IsConnected()) return E_NOTIMPL;
    return output->Transport()->GetAllocatorRequirements(properties);
}

// ---- InPlaceOutputPin

InPlaceOutputPin::InPlaceOutputPin(InPlaceTransformFilter* filter, const char16_t* name)
    : OutputPin(filter, name), owner_(filter) {}

InPlaceOutputPin::~InPlaceOutputPin() = default;

HRESULT InPlaceOutputPin::VetPeer(IPin* peer) {
    if (IsOwnPin(owner_, peer)) return VFW_E_CIRCULAR_GRAPH;
    return OutputPin::VetPeer(peer);
}

HRESULT InPlaceOutputPin::AcceptsType(const AM_MEDIA_TYPE* type) {
    // While samples are copied into buffers sized for the current type, only that type will do.
    if (!owner_->PinsShare() && !owner_->IsStopped()) {
        return ConnectionType().Equals(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // With a shared allocator, or when stopped, the test mirrors the input pin's: the filter
    // first, then the upstream peer.
    HRESULT hr = owner_->AcceptInputType(type);
    if (hr != S_OK) return hr;
    InputPin* input = owner_->Input();
    if (input->IsConnected()) return input->Peer()->QueryAccept(type);
    return S_OK;
}

HRESULT InPlaceOutputPin::ConcludeConnection(IPin* peer) {
    // The allocator is settled before the filter asks for the input to be reconnected.
    HRESULT hr = ChooseHeldAllocator();
    if (FAILED(hr)) return hr;
    return owner_->ConnectionMade(PINDIR_OUTPUT, peer);
}

HRESULT InPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    InputPin* input = owner_->Input();
    if (!input->IsConnected()) return VFW_E_NOT_CONNECTED;
    return input->Peer()->EnumMediaTypes(enumerator);
}

// ---- InPlaceTransformFilter

InPlaceTransformFilter::InPlaceTransformFilter(IUnknown* outer, REFCLSID classId, bool modifiesData)
    : TransformFilter(outer, classId), modifiesData_(modifiesData) {}

// Index 0 is the input, 1 the output, anything else null. The pins exist as a pair: if the output
// cannot be created the input is dropped too, and the next call tries again.
PinBase* InPlaceTransformFilter::PinAt(int index) {
    SectionGuard guard(&pinCreationLock_);
    if (!inputPin_) inputPin_.reset(NewObject<InPlaceInputPin>(this, u"Input"));
    if (inputPin_ && !outputPin_) {
        outputPin_.reset(NewObject<InPlaceOutputPin>(this, u"Output"));
        if (!outputPin_) inputPin_.reset();
    }
    if (index == 0) return inputPin_.get();
    if (index == 1) return outputPin_.get();
    return nullptr;
}

// Streaming goes through ProcessSample and TransformInPlace, so a separate input-to-output
// transform has no meaning here.
HRESULT InPlaceTransformFilter::TransformToOutput(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

// No pair is rejected at this level; the pins' AcceptsType puts each type to the filter and the
// opposite peer.
HRESULT InPlaceTransformFilter::AcceptTypePair(const AM_MEDIA_TYPE*, const AM_MEDIA_TYPE*) { return S_OK; }

// The output pin enumerates the upstream peer's types, so the filter has none to offer by index.
HRESULT InPlaceTransformFilter::OfferOutputType(int, MediaType*) { return E_UNEXPECTED; }

// Two null allocators also compare equal and count as shared.
bool InPlaceTransformFilter::PinsShare() const { return Input()->Allocator() == Output()->Allocator(); }

HRESULT InPlaceTransformFilter::SizeOutputBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
    // As many buffers, as large and as aligned as upstream's, so that either side can fill the other's.
    ALLOCATOR_PROPERTIES wanted = {1, 1, 0, 0};
    IMemAllocator* upstream = Input()->Allocator();
    if (Input()->IsConnected() && upstream != nullptr) {
        HRESULT hr = upstream->GetProperties(&wanted);
        if (FAILED(hr)) return hr;
    }
    // SetProperties is never asked for zero buffers or zero bytes, even if upstream reports 0.
    // Upstream's 3 buffers of 4096 bytes are requested unchanged, and a grant of 3 by 2048 ends in
    // E_FAIL.
    properties->cBuffers = std::max<LONG>(wanted.cBuffers, 1);
    properties->cbBuffer = std::max<LONG>(wanted.cbBuffer, 1);
    properties->cbAlign = wanted.cbAlign;
    ALLOCATOR_PROPERTIES granted = {};
    HRESULT hr = allocator->SetProperties(properties, &granted);
    if (FAILED(hr)) return hr;
    return GrantsLess(granted, wanted) ? E_FAIL : S_OK;
}

HRESULT InPlaceTransformFilter::ConnectionMade(PIN_DIRECTION direction, IPin*) {
    if (Graph() == nullptr) return VFW_E_NOT_IN_GRAPH;
    if (direction == PINDIR_OUTPUT) {
        // Reconnecting the input lets upstream take the downstream allocator, equal types or not.
        if (!Input()->IsConnected()) return S_OK;
        return RequestReconnect(Input()->AsPin(), &Output()->ConnectionType());
    }
    // The type comparison ends the exchange: reconnecting the output makes it ask for the input
    // again, and once both types are equal nothing more is requested.
    if (Output()->IsConnected() && Input()->ConnectionType().NotEquals(Output()->ConnectionType())) {
        return RequestReconnect(Output()->AsPin(), &Input()->ConnectionType());
    }
    return S_OK;
}

HRESULT InPlaceTransformFilter::ProcessSample(IMediaSample* sample) {
    // Samples of other streams, such as control data, are passed on untouched and uncopied.
    if (Input()->SampleProperties().dwStreamId != AM_STREAM_MEDIA) return Output()->SendSample(sample);

    ComPtr<IMediaSample> copy;  // holds the copy until it has been delivered
    IMediaSample* work = sample;
    if (!PinsShare()) {
        copy = CopySample(sample);
        if (!copy) return E_UNEXPECTED;
        work = copy.get();
    }
    HRESULT hr = TransformInPlace(work);
    if (hr == S_OK) return Output()->SendSample(work);
    if (hr != S_FALSE) return hr;
    // A dropped sample is reported upstream as success so that streaming goes on. The skip is
    // remembered for CopySample, and the quality event is raised once until its flag is cleared.
    SetSampleSkipped(true);
    if (!QualityChangeRaised()) {
        RaiseEvent(EC_QUALITY_CHANGE, 0, 0);
        SetQualityChangeRaised(true);
    }
    return S_OK;
}

ComPtr<IMediaSample> InPlaceTransformFilter::CopySample(IMediaSample* source) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool timesValid = source->GetTime(&start, &stop) == S_OK;
    ComPtr<IMediaSample> copy;
    // The allocator hears of a preceding drop through the flag. The times are passed only when the
    // source has valid ones.
    HRESULT hr = Output()->ObtainBuffer(copy.put(), timesValid ? &start : nullptr, timesValid ? &stop : nullptr,
                                        SampleSkipped() ? AM_GBF_PREVFRAMESKIPPED : 0);
    if (FAILED(hr) || !copy) return {};

    // Data that does not fit is refused rather than cut: a shortened frame would pass on as a whole one.
    LONG length = source->GetActualDataLength();
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    if (length < 0 || length > copy->GetSize() || length > source->GetSize()) return {};
    // An empty sample needs no data pointers and is still copied, with its properties and a length
    // of 0.
    if (length > 0 && (FAILED(source->GetPointer(&from)) || FAILED(copy->GetPointer(&to)) || !from || !to)) {
        return {};
    }

    ComPtr<IMediaSample2> copy2;
    // With IMediaSample2 one call carries flags, times, stream id and type across; on a 64-bit
    // build that is 48 bytes, the type pointer at offset 40 plus its 8. Otherwise the properties
    // are set one by one.
    if (SUCCEEDED(copy.query(IID_IMediaSample2, copy2)) && copy2) {
        const AM_SAMPLE2_PROPERTIES& properties = Input()->SampleProperties();
        hr = copy2->SetProperties(kCopiedPropertiesLength, reinterpret_cast<const BYTE*>(&properties));
        copy2.reset();
        if (FAILED(hr)) return {};
    } else {
        if (timesValid) copy->SetTime(&start, &stop);
        if (source->IsSyncPoint() == S_OK) copy->SetSyncPoint(TRUE);
        // A drop before this sample leaves a gap in the data, so the copy is marked as
        // discontinuous even when the source was not.
        if (source->IsDiscontinuity() == S_OK || SampleSkipped()) copy->SetDiscontinuity(TRUE);
        if (source->IsPreroll() == S_OK) copy->SetPreroll(TRUE);
        TaskMediaType type;
        if (source->GetMediaType(type.put()) == S_OK) copy->SetMediaType(type.get());
    }
    // Cleared only once a buffer is obtained and its properties are set; the earlier failure
    // returns keep the skip remembered for the next copy.
    SetSampleSkipped(false);

    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    // Media times are not part of AM_SAMPLE2_PROPERTIES, so both routes need this separate step.
    if (source->GetMediaTime(&mediaStart, &mediaStop) == S_OK) copy->SetMediaTime(&mediaStart, &mediaStop);
    copy->SetActualDataLength(length);
    if (length > 0) std::memcpy(to, from, static_cast<std::size_t>(length));
    return copy;
}
