/*
 * Carries the filter's results downstream: samples go through transport_, the IMemInputPin
 * obtained in VetPeer, while end of stream, flushes and segments go to the peer's IPin. A
 * connection needs the input side first, then fetches the transport, then settles on an allocator
 * that the filter has sized. Activate and Deactivate commit and decommit that allocator around
 * streaming. Quality messages run the other way, through the filter to the input pin, and seeking
 * requests go to a helper object made on first use.
 */
#include "framework/output_pin.h"

#include "framework/input_pin.h"
#include "framework/seeking_pass_through.h"
#include "framework/text.h"
#include "framework/transform_filter.h"

OutputPin::OutputPin(TransformFilter* filter, const char16_t* name)
    : PinBase(filter, filter->FilterLock(), name, PINDIR_OUTPUT), owner_(filter) {}

// The allocator and the transport are normally gone by now (DropConnection); the holders release whatever is
// left, after the pass-through.
OutputPin::~OutputPin() { seeking_.reset(); }

HRESULT OutputPin::InnerQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IMediaPosition || iid == IID_IMediaSeeking) return AnswerSeeking(iid, out);
    return PinBase::InnerQueryInterface(iid, out);
}

HRESULT OutputPin::AnswerSeeking(REFIID iid, void** out) {
    // A separate lock around test and creation, so two threads asking at once cannot each build a
    // pass-through. Later requests are answered by the same object.
    SectionGuard guard(&seekingCreation_);
    if (!seeking_) {
        InputPin* input = owner_->Input();
        // The pin's own inner unknown is the outer object: the pass-through's interfaces count on the filter.
        HRESULT hr = CreateSeekingPassThrough(InnerUnknown(), FALSE, input != nullptr ? input->AsPin() : nullptr,
                                              seeking_.put());
        if (FAILED(hr)) return hr;
    }
    return seeking_->QueryInterface(iid, out);
}

HRESULT OutputPin::Activate() {
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    // Until the commit, GetBuffer on the allocator fails; Deactivate is the counterpart.
    return allocator_->Commit();
}

HRESULT OutputPin::Deactivate() {
    SetRuntimeError(false);
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    return allocator_->Decommit();
}

bool OutputPin::InputConnected() const {
    InputPin* input = owner_->Input();
    return input != nullptr && input->IsConnected();
}

HRESULT OutputPin::AcceptsType(const AM_MEDIA_TYPE* type) {
    if (!InputConnected()) return E_INVALIDARG;
    // An output type is judged only together with the current input type, which is why the input
    // must be connected.
    return owner_->AcceptTypePair(&owner_->Input()->ConnectionType(), type);
}

HRESULT OutputPin::AdoptType(const AM_MEDIA_TYPE* type) {
    HRESULT hr = PinBase::AdoptType(type);
    if (FAILED(hr)) return hr;
    return owner_->TypeChosen(PINDIR_OUTPUT, type);
}

HRESULT OutputPin::VetPeer(IPin* peer) {
    // The output side connects only after the input side.
    if (!InputConnected()) return E_UNEXPECTED;
    HRESULT hr = owner_->VetConnection(PINDIR_OUTPUT, peer);
    if (FAILED(hr)) return hr;
    // Preset to input, so a peer that fails to report its direction passes this test and is judged
    // by the interface query below.
    PIN_DIRECTION peerDirection = PINDIR_INPUT;
    peer->QueryDirection(&peerDirection);
    if (peerDirection == PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    // Kept for the whole connection: the allocator negotiation and SendSample depend on it, and
    // DropConnection releases it.
    hr = peer->QueryInterface(IID_IMemInputPin, transport_.put_void());
    return FAILED(hr) ? hr : S_OK;
}

HRESULT OutputPin::DropConnection() {
    owner_->ConnectionBroken(PINDIR_OUTPUT);
    if (allocator_) {
        HRESULT hr = allocator_->Decommit();
        if (FAILED(hr)) return hr;
        allocator_.reset();
    }
    transport_.reset();
    return S_OK;
}

HRESULT OutputPin::ConcludeConnection(IPin* peer) {
    // The filter can still refuse here, before any allocator has been negotiated.
    HRESULT hr = owner_->ConnectionMade(PINDIR_OUTPUT, peer);
    if (FAILED(hr)) return hr;
    return ChooseHeldAllocator();
}

HRESULT OutputPin::ProposeType(int index, MediaType* type) {
    // Without an input type there is nothing to derive output types from, so an enumeration simply
    // ends; this is a success code, not an error.
    if (!InputConnected()) return VFW_S_NO_MORE_ITEMS;
    return owner_->OfferOutputType(index, type);
}

HRESULT OutputPin::OfferAllocator(IMemInputPin* transport, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Sized before the peer is told, so the peer never hears of an allocator that the filter could
    // not size.
    HRESULT hr = SizeBuffers(allocator, request);
    if (FAILED(hr)) return hr;
    return transport->NotifyAllocator(allocator, FALSE);
}

// Tries the peer's allocator first and one of the pin's own second. On success the caller receives
// a reference it must release; on failure *allocator stays null.
HRESULT OutputPin::ChooseAllocator(IMemInputPin* transport, IMemAllocator** allocator) {
    ALLOCATOR_PROPERTIES request = {0, 0, 0, 0};
    *allocator = nullptr;
    // A pin without requirements (E_NOTIMPL) leaves the record zero.
    transport->GetAllocatorRequirements(&request);
    // An alignment of 1 places no constraint on the buffers.
    if (request.cbAlign == 0) request.cbAlign = 1;

    ComPtr<IMemAllocator> candidate;
    HRESULT hr = transport->GetAllocator(candidate.put());
    // Success without a pointer is turned into a failure, so the fallback runs instead of a null
    // allocator being offered.
    if (SUCCEEDED(hr) && !candidate) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = OfferAllocator(transport, candidate.get(), &request);
    // Getting this far means the peer accepted the allocator as well, since OfferAllocator ends
    // with its NotifyAllocator answer.
    if (SUCCEEDED(hr)) {
        *allocator = candidate.detach();
        return S_OK;
    }
    // The sizing record goes on as the first attempt left it.
    hr = CreateOwnAllocator(candidate.put());
    if (SUCCEEDED(hr) && !candidate) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = OfferAllocator(transport, candidate.get(), &request);
    if (FAILED(hr)) return hr;
    *allocator = candidate.detach();
    return S_OK;
}

HRESULT OutputPin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
    return owner_->SizeOutputBuffers(allocator, properties);
}

HRESULT OutputPin::ObtainBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) {
    if (!allocator_) return E_NOINTERFACE;
    // Can block until a buffer is free, unless the flags forbid waiting; the Decommit in
    // Deactivate releases a waiting thread with an error.
    return allocator_->GetBuffer(sample, start, stop, flags);
}

HRESULT OutputPin::SendSample(IMediaSample* sample) {
    if (!transport_) return VFW_E_NOT_CONNECTED;
    // The peer processes the sample on the calling thread. Its S_FALSE, meaning that it wants no
    // more samples for now, comes back unchanged.
    return transport_->Receive(sample);
}

HRESULT OutputPin::CreateOwnAllocator(IMemAllocator** allocator) {
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(allocator));
}

HRESULT OutputPin::SendEndOfStream() {
    // Peer() is dereferenced below, so the connection is tested first; the three methods that
    // follow do the same.
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    return Peer()->EndOfStream();
}

HRESULT OutputPin::SendBeginFlush() {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    return Peer()->BeginFlush();
}

HRESULT OutputPin::SendEndFlush() {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    return Peer()->EndFlush();
}

HRESULT OutputPin::SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    return Peer()->NewSegment(start, stop, rate);
}

HRESULT OutputPin::QueryId(char16_t** id) { return ReturnTextCopy(u"Out", id); }

// Stream notifications travel downstream and arrive at input pins, so this call and the two flush
// calls below are refused on an output.
HRESULT OutputPin::EndOfStream() { return E_UNEXPECTED; }

HRESULT OutputPin::BeginFlush() { return E_UNEXPECTED; }

HRESULT OutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT OutputPin::Notify(IBaseFilter*, Quality quality) {
    HRESULT hr = owner_->AdjustQuality(quality);
    // S_FALSE from the filter means it did not deal with the message, which then moves on
    // upstream. Any other result, S_OK or a failure, ends the matter here.
    if (hr != S_FALSE) return hr;
    InputPin* input = owner_->Input();
    return input != nullptr ? input->PassQualityUpstream(quality) : VFW_E_NOT_FOUND;
}
