/*
 * Puts samples arriving from upstream through a fixed path: Receive takes the streaming lock,
 * AdmitSample checks state with StreamingCheck and fills sampleProperties_, and the filter then
 * processes the sample. End of stream passes the same check under the same lock, while flushes
 * take the pin's lock instead and work through the flushing_ flag. Connection calls are answered
 * jointly with the owning filter, which judges types and peers. The allocator is created on demand
 * or replaced by the upstream side, and stays until the connection is dropped.
 */
#include "framework/input_pin.h"

#include "framework/output_pin.h"
#include "framework/text.h"
#include "framework/transform_filter.h"

InputPin::InputPin(TransformFilter* filter, const char16_t* name)
    : PinBase(filter, filter->FilterLock(), name, PINDIR_INPUT),
      ForwardingInterface<IMemInputPin>(this),
      owner_(filter) {}

InputPin::~InputPin() = default;

HRESULT InputPin::InnerQueryInterface(REFIID iid, void** out) {
    // The cast picks the IMemInputPin sub-object, because the caller will use the stored pointer
    // as exactly that interface.
    if (iid == IID_IMemInputPin) return ReturnInterface(static_cast<IMemInputPin*>(this), out);
    return PinBase::InnerQueryInterface(iid, out);
}

HRESULT InputPin::Deactivate() {
    // Cleared ahead of the allocator test, so a pin without an allocator loses its error state
    // too.
    SetRuntimeError(false);
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    // A flush still open when the filter stops ends here; otherwise StreamingCheck would go on
    // answering S_FALSE in the next run.
    flushing_.store(false, std::memory_order_relaxed);
    return allocator_->Decommit();
}

HRESULT InputPin::AcceptsType(const AM_MEDIA_TYPE* type) {
    HRESULT hr = owner_->AcceptInputType(type);
    // S_FALSE counts as a refusal too, so the test is against S_OK and not FAILED.
    if (hr != S_OK) return hr;
    OutputPin* output = owner_->Output();
    // Once the output is connected, a new input type must also work with the type already agreed
    // downstream. AdmitSample relies on this for type changes in mid-stream.
    if (output != nullptr && output->IsConnected()) return owner_->AcceptTypePair(type, &output->ConnectionType());
    return S_OK;
}

HRESULT InputPin::AdoptType(const AM_MEDIA_TYPE* type) {
    HRESULT hr = PinBase::AdoptType(type);
    if (FAILED(hr)) return hr;
    return owner_->TypeChosen(PINDIR_INPUT, type);
}

HRESULT InputPin::VetPeer(IPin* peer) {
    HRESULT hr = owner_->VetConnection(PINDIR_INPUT, peer);
    if (FAILED(hr)) return hr;
    return PinBase::VetPeer(peer);
}

HRESULT InputPin::DropConnection() {
    // The filter hears of the break while the pin still holds its allocator.
    owner_->ConnectionBroken(PINDIR_INPUT);
    if (allocator_) {
        HRESULT hr = allocator_->Decommit();
        if (FAILED(hr)) return hr;
        allocator_.reset();
    }
    return S_OK;
}

HRESULT InputPin::ConcludeConnection(IPin* peer) {
    HRESULT hr = owner_->ConnectionMade(PINDIR_INPUT, peer);
    if (FAILED(hr)) return hr;
    return PinBase::ConcludeConnection(peer);
}

bool InputPin::BothSidesConnected() const {
    OutputPin* output = owner_->Output();
    return IsConnected() && output != nullptr && output->IsConnected();
}

// The order decides the answer when several conditions hold: a pin that is flushing in a stopped
// filter reports S_FALSE, not VFW_E_WRONG_STATE. Callers must compare with S_OK, since S_FALSE
// passes a SUCCEEDED test.
HRESULT InputPin::StreamingCheck() {
    OutputPin* output = owner_->Output();
    if (output == nullptr || !output->IsConnected()) return VFW_E_NOT_CONNECTED;
    if (IsFlushing()) return S_FALSE;
    if (owner_->IsStopped()) return VFW_E_WRONG_STATE;
    if (RuntimeError()) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT InputPin::GetAllocator(IMemAllocator** allocator) {
    if (allocator == nullptr) return E_POINTER;
    SectionGuard guard(Lock());
    // Created on the first request and then kept, so repeated calls hand out the same allocator,
    // each time with a reference of the caller's own, until NotifyAllocator replaces it or
    // DropConnection lets it go.
    if (!allocator_) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                      allocator_.put_void());
        if (FAILED(hr)) {
            allocator_.reset();
            return hr;
        }
    }
    *allocator = ComPtr<IMemAllocator>(allocator_).detach();
    return S_OK;
}

HRESULT InputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (allocator == nullptr) return E_POINTER;
    SectionGuard guard(Lock());
    allocator_ = ComPtr<IMemAllocator>(allocator);  // the reference is added before the old one is dropped
    readOnly_ = readOnly != FALSE;
    return S_OK;
}

// Tells the upstream pin that there are no demands on buffer size, count or alignment.
HRESULT InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT InputPin::Receive(IMediaSample* sample) {
    // Held through the filter's processing and the delivery downstream.
    SectionGuard guard(owner_->StreamingLock());
    HRESULT hr = AdmitSample(sample);
    // A refusal, S_FALSE included, skips the processing and goes back upstream unchanged.
    if (hr == S_OK) hr = owner_->ProcessSample(sample);
    // Runs for refused samples as well and still under the streaming lock, so no copied type
    // outlives its own sample.
    ReleaseAdmittedType();
    return hr;
}

void InputPin::ReleaseAdmittedType() {
    if (!admittedType_) return;
    // The record may instead point at a type owned by the sample, which is not this pin's to free;
    // the pointer is cleared only when it refers to the copy about to be deleted.
    if (sampleProperties_.pMediaType == admittedType_.get()) sampleProperties_.pMediaType = nullptr;
    admittedType_.reset();
}

HRESULT InputPin::AdmitSample(IMediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    // Checked before the record is touched, so a sample refused here leaves sampleProperties_ as
    // it was.
    HRESULT hr = StreamingCheck();
    if (hr != S_OK) return hr;

    ComPtr<IMediaSample2> sample2;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, sample2.put_void())) && sample2) {
        // The media type the record points at belongs to the sample.
        hr = sample2->GetProperties(sizeof(sampleProperties_), reinterpret_cast<BYTE*>(&sampleProperties_));
        sample2.reset();
        if (FAILED(hr)) return hr;
    } else {
        ReadPropertiesOneByOne(sample);
    }

    if ((sampleProperties_.dwSampleFlags & AM_SAMPLE_TYPECHANGED) == 0) return S_OK;
    // This vets the new type without adopting it: the connection type is not changed here, and the
    // new one is found through sampleProperties_.
    if (AcceptsType(sampleProperties_.pMediaType) == S_OK) return S_OK;
    // From here on StreamingCheck refuses samples with VFW_E_RUNTIME_ERROR until LeaveFlush or
    // Deactivate clears the flag. The EndOfStream call below takes the streaming lock that Receive
    // already holds, which works because the lock is re-entrant.
    SetRuntimeError(true);
    // With the flag set, the pin's own end of stream stops here and nothing goes downstream.
    AsPin()->EndOfStream();
    owner_->RaiseEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
    return VFW_E_INVALIDMEDIATYPE;
}

// Builds the record for samples without IMediaSample2 from the single getters. A sync point with
// valid times and nothing else gets AM_SAMPLE_SPLICEPOINT, AM_SAMPLE_TIMEVALID and
// AM_SAMPLE_STOPVALID, which is 0x111.
void InputPin::ReadPropertiesOneByOne(IMediaSample* sample) {
    AM_SAMPLE2_PROPERTIES& properties = sampleProperties_;
    properties = {};
    properties.cbData = sizeof(properties);
    properties.dwTypeSpecificFlags = 0;
    properties.dwStreamId = AM_STREAM_MEDIA;
    properties.dwSampleFlags = 0;
    // These getters say no with S_FALSE, a success code, so SUCCEEDED would set the flags wrongly.
    if (sample->IsDiscontinuity() == S_OK) properties.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    if (sample->IsPreroll() == S_OK) properties.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (sample->IsSyncPoint() == S_OK) properties.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (SUCCEEDED(sample->GetTime(&properties.tStart, &properties.tStop))) {
        properties.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    }
    // The copy is ours: held until ProcessSample for this sample has returned (ReleaseAdmittedType).
    if (sample->GetMediaType(admittedType_.put()) == S_OK) properties.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    // Null when the sample handed over no type, since put() empties the holder before the call.
    properties.pMediaType = admittedType_.get();
    sample->GetPointer(&properties.pbBuffer);
    properties.lActual = sample->GetActualDataLength();
    properties.cbBuffer = sample->GetSize();
}

// Stops at the first sample that does not return S_OK and passes that result on. With five samples
// and S_FALSE from the third, processed is 2. The streaming lock is taken anew for each sample,
// not held across the batch.
HRESULT InputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
    if (samples == nullptr || processed == nullptr) return E_POINTER;
    *processed = 0;
    for (LONG index = 0; index < count; ++index) {
        HRESULT hr = static_cast<IMemInputPin*>(this)->Receive(samples[index]);
        if (hr != S_OK) return hr;
        ++*processed;
    }
    return S_OK;
}

// Answers S_FALSE, meaning Receive will not block, only if at least one output is connected and
// every connected peer says the same. With two connected outputs answering S_FALSE and S_OK, the
// result is S_OK.
HRESULT InputPin::ReceiveCanBlock() {
    bool outputCounted = false;
    for (int index = 0; index < owner_->PinCount(); ++index) {
        PinBase* pin = owner_->PinAt(index);
        if (pin == nullptr) continue;
        PIN_DIRECTION direction = PINDIR_INPUT;
        HRESULT hr = pin->AsPin()->QueryDirection(&direction);
        if (FAILED(hr)) return hr;
        if (direction == PINDIR_INPUT) continue;
        ComPtr<IPin> peer;
        if (FAILED(pin->AsPin()->ConnectedTo(peer.put()))) continue;
        outputCounted = true;
        ComPtr<IMemInputPin> transport;
        hr = peer.query(IID_IMemInputPin, transport);
        peer.reset();
        // A peer without IMemInputPin cannot be asked, so blocking is assumed.
        if (FAILED(hr)) return S_OK;
        if (transport->ReceiveCanBlock() != S_FALSE) return S_OK;
    }
    return outputCounted ? S_FALSE : S_OK;
}

HRESULT InputPin::QueryId(char16_t** id) { return ReturnTextCopy(u"In", id); }

HRESULT InputPin::EndOfStream() {
    // Waits for a sample still in Receive, so the end of stream cannot overtake it.
    SectionGuard guard(owner_->StreamingLock());
    HRESULT hr = StreamingCheck();
    if (hr != S_OK) return hr;
    return owner_->PassEndOfStream();
}

HRESULT InputPin::BeginFlush() {
    // Does not take the streaming lock: a Receive blocked downstream may hold it, and the flush is
    // what has to free that thread.
    SectionGuard guard(Lock());
    if (!BothSidesConnected()) return VFW_E_NOT_CONNECTED;
    // Set before the flush goes downstream, so that new samples are already refused while it
    // travels.
    EnterFlush();
    return owner_->PassBeginFlush();
}

HRESULT InputPin::EndFlush() {
    SectionGuard guard(Lock());
    if (!BothSidesConnected()) return VFW_E_NOT_CONNECTED;
    // Reverse order of BeginFlush: downstream leaves the flush first, and only then does this pin
    // admit samples again. If that fails, the pin stays in the flushing state.
    HRESULT hr = owner_->PassEndFlush();
    if (FAILED(hr)) return hr;
    return LeaveFlush();
}

HRESULT InputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    PinBase::NewSegment(start, stop, rate);
    return owner_->PassNewSegment(start, stop, rate);
}

HRESULT InputPin::Notify(IBaseFilter* sender, Quality) { return sender == nullptr ? E_POINTER : S_OK; }

HRESULT InputPin::EnterFlush() {
    SectionGuard guard(Lock());
    flushing_.store(true, std::memory_order_relaxed);
    return S_OK;
}

HRESULT InputPin::LeaveFlush() {
    SectionGuard guard(Lock());
    flushing_.store(false, std::memory_order_relaxed);
    // A flush also ends the error state left by a rejected type change, so streaming can resume
    // without a stop.
    SetRuntimeError(false);
    return S_OK;
}

HRESULT InputPin::PassQualityUpstream(const Quality& quality) {
    // A sink that is set has the final word: even its failure is returned, without trying the
    // upstream pin.
    if (QualitySink() != nullptr) return QualitySink()->Notify(owner_->BaseFilter(), quality);
    if (!IsConnected()) return VFW_E_NOT_FOUND;
    ComPtr<IQualityControl> upstream;
    if (FAILED(Peer()->QueryInterface(IID_IQualityControl, upstream.put_void())) || !upstream) {
        return VFW_E_NOT_FOUND;
    }
    return upstream->Notify(owner_->BaseFilter(), quality);
}
