// What input and output pins share: identity and naming, the connected peer, the media type of the connection,
// the stream segment, the quality sink, and the connection protocol of IPin (which types are tried in which
// order, the checks before and after, and the undo of a failed attempt). The pin kinds supply the checks through
// the virtual operations. A pin keeps no reference count of its own: every reference to it is its filter's.
#pragma once

#include "framework/filter_base.h"
#include "framework/holders.h"
#include "framework/media_type.h"
#include "framework/object_model.h"
#include "framework/platform/streaming.h"

#include <atomic>

class PinBase : public ComObject, public ForwardingInterface<IPin>, public ForwardingInterface<IQualityControl> {
public:
    PinBase(FilterBase* filter, SectionLock* lock, const char16_t* name, PIN_DIRECTION direction);
    ~PinBase() override;

    HRESULT InnerQueryInterface(REFIID iid, void** out) override;
    // A pin lives exactly as long as its filter.
    ULONG InnerAddRef() override;
    ULONG InnerRelease() override;

    virtual LONG TypeListVersion();
    // The filter leaves State_Stopped (connected pins only).
    virtual HRESULT Activate();
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT BeginRunning(REFERENCE_TIME start);
    // S_OK when the pin can use type; any other result means no.
    virtual HRESULT AcceptsType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT AdoptType(const AM_MEDIA_TYPE* type);
    virtual HRESULT VetPeer(IPin* peer);
    // Undoes what the pin kind set up for a connection.
    virtual HRESULT DropConnection() = 0;
    virtual HRESULT ConcludeConnection(IPin* peer);
    // The pin's own media type number index; anything but S_OK when there is none.
    virtual HRESULT ProposeType(int index, MediaType* type);

    // IPin (QueryId and the streaming calls are the pin kinds')
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IQualityControl (Notify is the pin kinds')
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

    IPin* AsPin() { return static_cast<IPin*>(this); }
    // Also read without the filter lock, on the streaming thread, while the graph connects the other pin.
    bool IsConnected() const { return connected_.load(); }
    IPin* Peer() const { return peer_.get(); }  // does not add a reference
    const MediaType& ConnectionType() const { return connectionType_; }
    PIN_DIRECTION Direction() const { return direction_; }
    FilterBase* Filter() const { return filter_; }
    REFERENCE_TIME SegmentStart() const { return segmentStart_; }
    REFERENCE_TIME SegmentStop() const { return segmentStop_; }
    double SegmentRate() const { return segmentRate_; }

protected:
    SectionLock* Lock() const { return lock_; }
    IQualityControl* QualitySink() const { return qualitySink_; }
    bool RuntimeError() const { return runtimeError_.load(std::memory_order_relaxed); }
    void SetRuntimeError(bool value) { runtimeError_.store(value, std::memory_order_relaxed); }

private:
    HRESULT NegotiateType(IPin* receivePin, const AM_MEDIA_TYPE* type);
    HRESULT TryTypeList(IPin* receivePin, const AM_MEDIA_TYPE* pattern, IEnumMediaTypes* enumerator);
    HRESULT TryConnection(IPin* receivePin, const AM_MEDIA_TYPE* type);
    // The checks both sides of a connection make before taking the peer; a refusal drops what the pin set up.
    HRESULT VetPeerAndType(IPin* peer, const AM_MEDIA_TYPE* type);
    HRESULT CheckConnectable() const;
    // Takes a reference to the new peer (or none) and drops the old one. Under the filter lock.
    void SetPeer(IPin* peer);

    TaskMemPtr<char16_t> name_;
    ComPtr<IPin> peer_;                   // holds a reference; non-null exactly while connected
    std::atomic<bool> connected_{false};  // whether peer_ is non-null
    PIN_DIRECTION direction_;
    SectionLock* lock_;
    // Set under the streaming lock, cleared under the filter lock, read by the streaming thread.
    std::atomic<bool> runtimeError_{false};
    FilterBase* filter_;                      // does not hold a reference: the filter owns the pin
    IQualityControl* qualitySink_ = nullptr;  // does not hold a reference
    LONG typeListVersion_ = 1;
    MediaType connectionType_;
    REFERENCE_TIME segmentStart_ = 0;
    REFERENCE_TIME segmentStop_ = 0x7FFFFFFFFFFFFFFF;
    double segmentRate_ = 1.0;
};

// E_FAIL, E_INVALIDARG and VFW_E_TYPE_NOT_ACCEPTED say only "no": they never hide a more telling failure.
bool IsPlainRefusal(HRESULT hr);
