/*
 * Carries out the connection handshake between two pins and answers questions about its outcome.
 * Connect works out candidate types through NegotiateType and TryTypeList and puts each one
 * through TryConnection, which calls the other pin's ReceiveConnection; that side makes the same
 * checks. Both sides take the peer before AdoptType and ConcludeConnection run, and undo it when
 * one of these fails. Connect, ReceiveConnection and Disconnect hold the filter lock from their
 * state checks to the end, calls into the peer included.
 */
#include "framework/pin_base.h"

#include "framework/enumerators.h"
#include "framework/text.h"

namespace {

// A refusal from AcceptsType as the connection protocol reports it.
HRESULT AsTypeRefusal(HRESULT hr) {
    // S_FALSE from AcceptsType also means no, but callers test with FAILED, so a success code has
    // to become a failure here. S_FALSE turns into VFW_E_TYPE_NOT_ACCEPTED, while E_OUTOFMEMORY
    // passes through unchanged.
    if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) return VFW_E_TYPE_NOT_ACCEPTED;
    return hr;
}

}  // namespace

bool IsPlainRefusal(HRESULT hr) { return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED; }

PinBase::PinBase(FilterBase* filter, SectionLock* lock, const char16_t* name, PIN_DIRECTION direction)
    : ComObject(nullptr),
      ForwardingInterface<IPin>(this),
      ForwardingInterface<IQualityControl>(this),
      name_(DuplicateText(name)),
      direction_(direction),
      lock_(lock),
      filter_(filter) {}

// The peer is normally gone by now (the graph disconnects a pin before its filter dies); a peer still held is
// released with the holder.
PinBase::~PinBase() = default;

HRESULT PinBase::InnerQueryInterface(REFIID iid, void** out) {
    if (iid == IID_IPin) return ReturnInterface(AsPin(), out);
    if (iid == IID_IQualityControl) return ReturnInterface(static_cast<IQualityControl*>(this), out);
    return ComObject::InnerQueryInterface(iid, out);
}

ULONG PinBase::InnerAddRef() { return filter_->BaseFilter()->AddRef(); }

ULONG PinBase::InnerRelease() { return filter_->BaseFilter()->Release(); }

LONG PinBase::TypeListVersion() { return typeListVersion_; }

HRESULT PinBase::Activate() { return S_OK; }

HRESULT PinBase::BeginRunning(REFERENCE_TIME) { return S_OK; }

HRESULT PinBase::AdoptType(const AM_MEDIA_TYPE* type) { return connectionType_.Assign(*type); }

HRESULT PinBase::VetPeer(IPin* peer) {
    // A peer whose QueryDirection fails counts as the other direction: only its answer is looked at.
    PIN_DIRECTION peerDirection = direction_ == PINDIR_INPUT ? PINDIR_OUTPUT : PINDIR_INPUT;
    peer->QueryDirection(&peerDirection);
    return peerDirection == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT PinBase::ConcludeConnection(IPin*) { return S_OK; }

HRESULT PinBase::ProposeType(int, MediaType*) { return E_UNEXPECTED; }

HRESULT PinBase::CheckConnectable() const {
    // The peer is checked first, so a connected pin of a running filter answers
    // VFW_E_ALREADY_CONNECTED, not VFW_E_NOT_STOPPED.
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    return S_OK;
}

HRESULT PinBase::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (receivePin == nullptr) return E_POINTER;
    SectionGuard guard(lock_);
    HRESULT hr = CheckConnectable();
    if (FAILED(hr)) return hr;
    hr = NegotiateType(receivePin, type);
    if (FAILED(hr)) {
        // A failed TryConnection has already dropped its own setup, so this can be a second call:
        // an override of DropConnection must accept having nothing left to undo.
        DropConnection();
        return hr;
    }
    return S_OK;
}

HRESULT PinBase::NegotiateType(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    // A complete type is the only one tried, and its failure goes back unchanged. A null or
    // partial type goes on to the lists below, where a partial one serves as a filter.
    if (type != nullptr && !TypeRecordIsPattern(*type)) return TryConnection(receivePin, type);

    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    // The receiving pin's types first, then this pin's own, through its IPin so that a pin kind that replaces
    // EnumMediaTypes is asked as any peer would ask it.
    IPin* proposers[] = {receivePin, AsPin()};
    for (IPin* proposer : proposers) {
        ComPtr<IEnumMediaTypes> enumerator;
        if (FAILED(proposer->EnumMediaTypes(enumerator.put())) || !enumerator) continue;
        HRESULT hr = TryTypeList(receivePin, type, enumerator.get());
        if (hr == S_OK) return S_OK;
        // A pass that found nothing acceptable says no more than a refusal: it keeps the other pass's failure.
        if (FAILED(hr) && !IsPlainRefusal(hr) && hr != VFW_E_NO_ACCEPTABLE_TYPES) result = hr;
    }
    return result;
}

HRESULT PinBase::TryTypeList(IPin* receivePin, const AM_MEDIA_TYPE* pattern, IEnumMediaTypes* enumerator) {
    HRESULT hr = enumerator->Reset();
    if (FAILED(hr)) return hr;
    HRESULT remembered = S_OK;
    for (;;) {
        TaskMediaType candidate;
        ULONG fetched = 0;
        // Anything but one type fetched with S_OK ends the list; the result is then decided by the
        // attempts made so far.
        if (enumerator->Next(1, candidate.put(), &fetched) != S_OK || !candidate) break;
        if (pattern != nullptr && !TypeRecordMatchesPattern(*candidate.get(), *pattern)) continue;
        HRESULT attempt = TryConnection(receivePin, candidate.get());
        // The first telling failure is kept, but the loop goes on because a later type may still
        // connect. Attempts that give E_INVALIDARG, E_OUTOFMEMORY and E_UNEXPECTED in turn end in
        // E_OUTOFMEMORY.
        if (FAILED(attempt) && remembered == S_OK && !IsPlainRefusal(attempt)) remembered = attempt;
        if (attempt == S_OK) return S_OK;
    }
    return remembered != S_OK ? remembered : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT PinBase::VetPeerAndType(IPin* peer, const AM_MEDIA_TYPE* type) {
    HRESULT hr = VetPeer(peer);
    if (FAILED(hr)) {
        DropConnection();
        return hr;
    }
    hr = AcceptsType(type);
    // Stricter than the peer check above: VetPeer objects only with a failure code, AcceptsType
    // agrees only with S_OK.
    if (hr != S_OK) {
        DropConnection();
        return AsTypeRefusal(hr);
    }
    return S_OK;
}

void PinBase::SetPeer(IPin* peer) {
    // The temporary takes its reference before the old one is released, so setting the same peer
    // again cannot destroy it in between.
    peer_ = ComPtr<IPin>(peer);
    connected_.store(peer != nullptr);
}

HRESULT PinBase::TryConnection(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    HRESULT hr = VetPeerAndType(receivePin, type);
    if (FAILED(hr)) return hr;
    // The peer is in place before ReceiveConnection, so a receiving pin that calls back during the
    // handshake already finds this pin connected.
    SetPeer(receivePin);
    hr = AdoptType(type);
    if (SUCCEEDED(hr)) hr = receivePin->ReceiveConnection(AsPin(), type);
    if (SUCCEEDED(hr)) {
        hr = ConcludeConnection(receivePin);
        if (SUCCEEDED(hr)) return hr;
        // Only here does the receiving pin hold a finished connection that must be ended from
        // outside. If ReceiveConnection itself failed, undoing its side was its own task.
        receivePin->Disconnect();
    }
    // The peer is still held while the pin kind undoes its setup, so DropConnection can reach it
    // through Peer().
    DropConnection();
    SetPeer(nullptr);
    return hr;
}

HRESULT PinBase::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (connector == nullptr || type == nullptr) return E_POINTER;
    SectionGuard guard(lock_);
    HRESULT hr = CheckConnectable();
    if (FAILED(hr)) return hr;
    hr = VetPeerAndType(connector, type);
    if (FAILED(hr)) return hr;
    SetPeer(connector);
    hr = AdoptType(type);
    if (SUCCEEDED(hr)) hr = ConcludeConnection(connector);
    if (SUCCEEDED(hr)) return S_OK;
    // The order is the reverse of TryConnection's: DropConnection runs here with Peer() null and
    // IsConnected() false, so overrides must cope with and without a peer.
    SetPeer(nullptr);
    DropConnection();
    return hr;
}

HRESULT PinBase::Disconnect() {
    SectionGuard guard(lock_);
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    if (!IsConnected()) return S_FALSE;
    // If this fails, the peer stays and the pin still counts as connected. Only this side is
    // undone; the other pin keeps its reference until its own Disconnect is called.
    HRESULT hr = DropConnection();
    if (FAILED(hr)) return hr;
    SetPeer(nullptr);
    return S_OK;
}

HRESULT PinBase::ConnectedTo(IPin** pin) {
    if (pin == nullptr) return E_POINTER;
    *pin = ComPtr<IPin>(peer_).detach();
    // The copy's reference has passed to the caller, who must release it; an unconnected pin hands
    // out null.
    return *pin != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT PinBase::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    SectionGuard guard(lock_);
    if (!IsConnected()) {
        ResetTypeRecordToDefaults(*type);
        return VFW_E_NOT_CONNECTED;
    }
    // Without memory for the format block the caller still gets the GUIDs, and S_OK.
    CopyTypeRecord(type, &connectionType_);
    return S_OK;
}

HRESULT PinBase::QueryPinInfo(PIN_INFO* info) {
    if (info == nullptr) return E_POINTER;
    // The filter pointer carries a reference that the caller must release.
    info->pFilter = filter_ != nullptr ? ComPtr<IBaseFilter>(filter_->BaseFilter()).detach() : nullptr;
    info->dir = direction_;
    // The limit is counted in characters, not bytes, hence the division.
    CopyTextLimited(info->achName, name_.get(), sizeof(info->achName) / sizeof(info->achName[0]));
    return S_OK;
}

HRESULT PinBase::QueryDirection(PIN_DIRECTION* direction) {
    if (direction == nullptr) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT PinBase::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    HRESULT hr = AcceptsType(type);
    // Failure codes are flattened to S_FALSE, so a caller cannot tell a lack of memory from an
    // unsuitable type.
    return FAILED(hr) ? S_FALSE : hr;
}

HRESULT PinBase::EnumMediaTypes(IEnumMediaTypes** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = MediaTypeEnumerator::Create(this, nullptr);
    return *enumerator != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT PinBase::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT PinBase::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    segmentStart_ = start;
    segmentStop_ = stop;
    segmentRate_ = rate;
    return S_OK;
}

HRESULT PinBase::SetSink(IQualityControl* sink) {
    SectionGuard guard(lock_);
    qualitySink_ = sink;
    return S_OK;
}
