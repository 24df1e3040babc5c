// Test doubles for the peers of a filter: upstream and downstream pins, allocators and samples, a graph with its
// event sink, a clock, a quality sink and the platform classes that the framework creates.
//
// Conventions (as TestSample's): a double lives on the test's stack or in a fixture and is never freed by
// Release. Its count starts at 1, the test's own reference, so References() == 1 at the end shows that whoever
// it was lent to gave every reference back. Declare doubles before the filter that uses them, so that the filter
// goes first. Objects that the code under test creates and owns (enumerators, pass-through objects) are heap
// objects that free themselves at their last Release.
#pragma once

#include "framework/holders.h"
#include "framework/media_type.h"
#include "framework/platform/streaming.h"
#include "support/test_sample.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// IUnknown for a test-owned double: QueryInterface asks Find, counts are atomic and nothing is freed.
template <typename... Interfaces>
class CountedDouble : public Interfaces... {
public:
    CountedDouble() = default;
    CountedDouble(const CountedDouble&) = delete;
    CountedDouble& operator=(const CountedDouble&) = delete;
    virtual ~CountedDouble() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = Find(iid);
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references_); }
    LONG References() const { return references_.load(); }

protected:
    // The interface for iid, or null.
    virtual void* Find(REFIID iid) = 0;

private:
    std::atomic<LONG> references_{1};
};

// A media sample over a TestSample's buffer, with or without IMediaSample2, with media times and a stream id.
class SampleDouble final : public CountedDouble<IMediaSample2> {
public:
    explicit SampleDouble(std::size_t size, bool hasSample2 = true, BYTE fill = 0);

    TestSample& Inner() { return inner_; }
    bool GuardIntact() const { return inner_.GuardIntact(); }
    void SetStreamId(DWORD id) { streamId_ = id; }
    DWORD StreamId() const { return streamId_; }
    void FailSetProperties(HRESULT result) { setPropertiesResult_ = result; }
    DWORD LastSetPropertiesSize() const { return lastSetPropertiesSize_; }
    bool HasMediaTime() const { return mediaTimeValid_; }
    // Sets times, flags and data in one go.
    void Describe(REFERENCE_TIME start, REFERENCE_TIME stop, bool sync, bool preroll, bool discontinuity);

    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override { return inner_.GetPointer(buffer); }
    LONG STDMETHODCALLTYPE GetSize() override { return inner_.GetSize(); }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
        return inner_.GetTime(start, stop);
    }
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
        return inner_.SetTime(start, stop);
    }
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return inner_.IsSyncPoint(); }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL value) override { return inner_.SetSyncPoint(value); }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return inner_.IsPreroll(); }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL value) override { return inner_.SetPreroll(value); }
    LONG STDMETHODCALLTYPE GetActualDataLength() override { return inner_.GetActualDataLength(); }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override { return inner_.SetActualDataLength(length); }
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override { return inner_.GetMediaType(type); }
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override { return inner_.SetMediaType(type); }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return inner_.IsDiscontinuity(); }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL value) override { return inner_.SetDiscontinuity(value); }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetProperties(DWORD size, BYTE* properties) override;
    HRESULT STDMETHODCALLTYPE SetProperties(DWORD size, const BYTE* properties) override;

private:
    void* Find(REFIID iid) override;

    TestSample inner_;
    bool hasSample2_;
    DWORD streamId_ = AM_STREAM_MEDIA;
    DWORD typeSpecificFlags_ = 0;
    bool mediaTimeValid_ = false;
    LONGLONG mediaStart_ = 0;
    LONGLONG mediaStop_ = 0;
    TaskMediaType reportedType_;  // the type GetProperties points at; the sample owns it
    HRESULT setPropertiesResult_ = S_OK;
    DWORD lastSetPropertiesSize_ = 0;
};

// An allocator that grants what it is asked (or what the test says) and hands out SampleDoubles.
class AllocatorDouble final : public CountedDouble<IMemAllocator> {
public:
    explicit AllocatorDouble(bool samplesHaveSample2 = true) : samplesHaveSample2_(samplesHaveSample2) {}

    // SetProperties grants this instead of the request from now on (a negative field: as requested).
    void GrantInstead(ALLOCATOR_PROPERTIES granted) { grantInstead_ = granted; }
    void SetCurrent(ALLOCATOR_PROPERTIES current) { current_ = current; }
    void FailSetProperties(HRESULT result) { setPropertiesResult_ = result; }
    void FailGetProperties(HRESULT result) { getPropertiesResult_ = result; }
    void FailCommit(HRESULT result) { commitResult_ = result; }
    void FailDecommit(HRESULT result) { decommitResult_ = result; }
    void FailGetBuffer(HRESULT result) { getBufferResult_ = result; }
    // Samples made from now on fail their SetProperties with result.
    void FailSamplesSetProperties(HRESULT result) { samplesSetPropertiesResult_ = result; }

    const ALLOCATOR_PROPERTIES& LastRequest() const { return lastRequest_; }
    int SetPropertiesCalls() const { return setPropertiesCalls_; }
    const ALLOCATOR_PROPERTIES& Current() const { return current_; }
    int Commits() const { return commits_.load(); }
    int Decommits() const { return decommits_.load(); }
    bool Committed() const { return committed_.load(); }
    int GetBufferCalls() const { return getBufferCalls_.load(); }
    DWORD LastGetBufferFlags() const { return lastFlags_.load(); }
    bool LastGetBufferHadTimes() const { return lastHadTimes_.load(); }
    // The samples handed out so far, oldest first.
    SampleDouble* Handed(std::size_t index);
    std::size_t HandedCount();

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                        DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample*) override { return S_OK; }

private:
    void* Find(REFIID iid) override;

    bool samplesHaveSample2_;
    ALLOCATOR_PROPERTIES grantInstead_ = {-1, -1, -1, -1};
    ALLOCATOR_PROPERTIES current_ = {0, 0, 0, 0};
    ALLOCATOR_PROPERTIES lastRequest_ = {0, 0, 0, 0};
    int setPropertiesCalls_ = 0;
    HRESULT setPropertiesResult_ = S_OK;
    HRESULT getPropertiesResult_ = S_OK;
    HRESULT commitResult_ = S_OK;
    HRESULT decommitResult_ = S_OK;
    std::atomic<HRESULT> getBufferResult_{S_OK};
    std::atomic<HRESULT> samplesSetPropertiesResult_{S_OK};
    std::atomic<int> commits_{0};
    std::atomic<int> decommits_{0};
    std::atomic<bool> committed_{false};
    std::atomic<int> getBufferCalls_{0};
    std::atomic<DWORD> lastFlags_{0};
    std::atomic<bool> lastHadTimes_{false};
    std::mutex samplesLock_;
    std::deque<std::unique_ptr<SampleDouble>> samples_;
};

// IEnumMediaTypes over a list of types; a heap object that frees itself.
class TypeListEnumerator final : public IEnumMediaTypes {
public:
    static IEnumMediaTypes* Create(const std::vector<MediaType>& types);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** enumerator) override;

private:
    explicit TypeListEnumerator(std::vector<MediaType> types) : types_(std::move(types)) {}

    std::vector<MediaType> types_;
    std::size_t position_ = 0;
    std::atomic<LONG> references_{1};
};

// The IPin part that both peer doubles share: a direction, a list of types, and answers to the protocol.
template <typename... Extra>
class PinDouble : public CountedDouble<IPin, Extra...> {
public:
    explicit PinDouble(PIN_DIRECTION direction) : direction_(direction) {}

    std::vector<MediaType> types;  // what EnumMediaTypes offers
    HRESULT queryAcceptResult = S_OK;
    HRESULT receiveConnectionResult = S_OK;
    GUID onlySubtype = GUID_NULL;  // ReceiveConnection refuses other subtypes with VFW_E_TYPE_NOT_ACCEPTED
    bool enumMediaTypesFails = false;

    IPin* Connected() const { return connected_.get(); }
    const MediaType& ReceivedType() const { return receivedType_; }
    // Types offered to ReceiveConnection and to QueryAccept, in order.
    std::vector<MediaType> receiveOffers;
    std::vector<MediaType> acceptQueries;
    int disconnects = 0;
    // Lets go of a connection without being asked (what the graph does when it disconnects a pin).
    void DropPeer() { connected_.reset(); }

    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
        receiveOffers.emplace_back(*type);
        if (onlySubtype != GUID_NULL && type->subtype != onlySubtype) return VFW_E_TYPE_NOT_ACCEPTED;
        if (FAILED(receiveConnectionResult)) return receiveConnectionResult;
        connected_ = ComPtr<IPin>(connector);
        receivedType_ = *type;
        return receiveConnectionResult;
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override {
        ++disconnects;
        connected_.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override {
        *pin = ComPtr<IPin>(connected_).detach();
        return *pin != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
    }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override {
        return CopyTypeRecord(type, &receivedType_);
    }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override {
        *direction = direction_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(char16_t**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
        acceptQueries.emplace_back(*type);
        return queryAcceptResult;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override {
        *enumerator = enumMediaTypesFails ? nullptr : TypeListEnumerator::Create(types);
        return *enumerator != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }

protected:
    void SetConnection(IPin* pin, const AM_MEDIA_TYPE& type) {
        connected_ = ComPtr<IPin>(pin);
        receivedType_ = type;
    }
    void* FindPin(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IPin) return static_cast<IPin*>(this);
        return nullptr;
    }

private:
    PIN_DIRECTION direction_;
    ComPtr<IPin> connected_;  // holds a reference while connected
    MediaType receivedType_;
};

// An upstream filter's output pin: it connects to an input pin the way the platform's pins do, pushes samples
// and takes quality messages.
class UpstreamPinDouble final : public PinDouble<IQualityControl> {
public:
    UpstreamPinDouble() : PinDouble(PINDIR_OUTPUT) {}

    bool hasQualityControl = true;
    HRESULT qualityResult = S_OK;
    std::vector<Quality> qualityMessages;
    std::vector<IBaseFilter*> qualitySenders;

    // The input side's ReceiveConnection, then the allocator: the input pin's own (GetAllocator) unless a
    // preferred one is given, sized and named to it with readOnly.
    HRESULT ConnectTo(IPin* input, const AM_MEDIA_TYPE* type, IMemAllocator* preferred = nullptr, bool readOnly = false,
                      ALLOCATOR_PROPERTIES sizing = {2, 4096, 1, 0});
    // Only the allocator part again (what the platform does after a reconnection).
    HRESULT NegotiateAllocator(IMemAllocator* preferred, bool readOnly, ALLOCATOR_PROPERTIES sizing);
    IMemAllocator* Allocator() const { return allocator_.get(); }
    IMemInputPin* Transport() const { return transport_.get(); }
    void Forget() {
        allocator_.reset();
        transport_.reset();
        DropPeer();
    }

    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl*) override { return S_OK; }

private:
    void* Find(REFIID iid) override;

    ComPtr<IMemAllocator> allocator_;
    ComPtr<IMemInputPin> transport_;
};

// A downstream filter's input pin, with or without IMemInputPin and an allocator of its own.
class DownstreamPinDouble final : public PinDouble<IMemInputPin> {
public:
    explicit DownstreamPinDouble(bool hasMemInputPin = true)
        : PinDouble(PINDIR_INPUT), hasMemInputPin_(hasMemInputPin) {}

    IMemAllocator* ownAllocator = nullptr;  // GetAllocator hands it out; null: VFW_E_NO_ALLOCATOR
    // Called in Receive with each sample, while the sender still holds it.
    std::function<void(IMediaSample*)> onReceive;
    HRESULT getAllocatorResult = S_OK;
    bool hasRequirements = false;  // false: GetAllocatorRequirements answers E_NOTIMPL
    ALLOCATOR_PROPERTIES requirements = {0, 0, 0, 0};
    HRESULT notifyAllocatorResult = S_OK;
    HRESULT receiveCanBlockResult = S_FALSE;
    std::atomic<HRESULT> receiveResult{S_OK};
    HRESULT endOfStreamResult = S_OK;
    HRESULT beginFlushResult = S_OK;
    HRESULT endFlushResult = S_OK;

    IMemAllocator* NotifiedAllocator() const { return notified_.get(); }
    int NotifyAllocatorCalls() const { return notifyCalls_; }
    bool NotifiedReadOnly() const { return notifiedReadOnly_; }
    int Received() const { return received_.load(); }
    IMediaSample* LastSample() const { return lastSample_.load(); }
    int EndOfStreams() const { return endOfStreams_.load(); }
    int BeginFlushes() const { return beginFlushes_; }
    int EndFlushes() const { return endFlushes_; }
    int NewSegments() const { return newSegments_; }
    void ForgetAllocator() { notified_.reset(); }
    // From now on the pin no longer answers IMemInputPin (a peer that changed under a connection).
    void HideMemInputPin() { hasMemInputPin_ = false; }

    // Receive blocks until Open, after telling WaitUntilBlocked.
    void CloseGate();
    void WaitUntilBlocked();
    void OpenGate();

    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return receiveCanBlockResult; }

    REFERENCE_TIME segmentStart = 0;
    REFERENCE_TIME segmentStop = 0;
    double segmentRate = 0;

private:
    void* Find(REFIID iid) override;

    bool hasMemInputPin_;
    ComPtr<IMemAllocator> notified_;
    int notifyCalls_ = 0;
    bool notifiedReadOnly_ = false;
    std::atomic<int> received_{0};
    std::atomic<IMediaSample*> lastSample_{nullptr};  // no reference: for identity checks
    std::atomic<int> endOfStreams_{0};
    int beginFlushes_ = 0;
    int endFlushes_ = 0;
    int newSegments_ = 0;
    std::mutex gateLock_;
    std::condition_variable gateChanged_;
    bool gateClosed_ = false;
    bool blocked_ = false;
};

// A filter graph, with or without IFilterGraph2 and an event sink.
class GraphDouble final : public CountedDouble<IFilterGraph2, IMediaEventSink> {
public:
    GraphDouble(bool hasGraph2 = true, bool hasEventSink = true) : hasGraph2_(hasGraph2), hasEventSink_(hasEventSink) {}

    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    HRESULT reconnectResult = S_OK;
    std::vector<IPin*> reconnected;         // no references
    std::vector<MediaType> reconnectTypes;  // ReconnectEx only
    int plainReconnects = 0;                // IFilterGraph::Reconnect
    std::vector<Event> Events();
    int CountEvents(LONG code);

    // IFilterGraph
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, const char16_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(const char16_t*, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) override;
    HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }
    // IGraphBuilder
    HRESULT STDMETHODCALLTYPE Connect(IPin*, IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Render(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenderFile(const char16_t*, const char16_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(const char16_t*, const char16_t*, IBaseFilter**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Abort() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override { return E_NOTIMPL; }
    // IFilterGraph2
    HRESULT STDMETHODCALLTYPE AddSourceFilterForMoniker(IMoniker*, IBindCtx*, const char16_t*, IBaseFilter**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE RenderEx(IPin*, DWORD, DWORD*) override { return E_NOTIMPL; }
    // IMediaEventSink
    HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    IFilterGraph* AsGraph() { return static_cast<IFilterGraph2*>(this); }

private:
    void* Find(REFIID iid) override;

    bool hasGraph2_;
    bool hasEventSink_;
    std::mutex eventsLock_;
    std::vector<Event> events_;
};

class ClockDouble final : public CountedDouble<IReferenceClock> {
public:
    REFERENCE_TIME now = 0;
    HRESULT getTimeResult = S_OK;

    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override {
        if (FAILED(getTimeResult)) return getTimeResult;
        *time = now;
        return getTimeResult;
    }
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME, REFERENCE_TIME, DWORD_PTR, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, DWORD_PTR, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

private:
    void* Find(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_IReferenceClock ? static_cast<IReferenceClock*>(this) : nullptr;
    }
};

class QualitySinkDouble final : public CountedDouble<IQualityControl> {
public:
    HRESULT result = S_OK;
    std::vector<Quality> messages;
    std::vector<IBaseFilter*> senders;  // no references

    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override {
        senders.push_back(sender);
        messages.push_back(quality);
        return result;
    }
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl*) override { return E_NOTIMPL; }

private:
    void* Find(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_IQualityControl ? static_cast<IQualityControl*>(this) : nullptr;
    }
};

// The platform's seeking pass-through as an aggregatable heap object: its inner unknown answers
// ISeekingPassThru, and IMediaSeeking / IMediaPosition with a stub whose IUnknown goes to the outer object.
class SeekingPassThroughDouble {
public:
    struct Options {
        bool hasSeekingPassThru = true;
        HRESULT initResult = S_OK;
        int creationDelayMs = 0;  // widens the window for two first requests on two threads
    };
    // The creator to register for CLSID_SeekingPassThru (host build).
    static HRESULT Create(IUnknown* outer, REFIID iid, void** out, const Options& options);
    static int Created();
    static int Alive();
    static IPin* LastInitPin();
    static BOOL LastInitRenderer();
    static void ResetCounts();
    // The stub's identity, so that a test can tell which object answered.
    static IUnknown* StubOf(IUnknown* inner);
};

#if !defined(_WIN32)
// Registers creators for the classes the framework creates (host build): CLSID_MemoryAllocator hands out the
// given allocators in turn (the last one again when they run out; REGDB_E_CLASSNOTREG with none), and
// CLSID_SeekingPassThru makes SeekingPassThroughDoubles. Unregistered again at destruction.
class ScopedPlatformClasses {
public:
    explicit ScopedPlatformClasses(std::vector<AllocatorDouble*> allocators = {},
                                   SeekingPassThroughDouble::Options seeking = {});
    ~ScopedPlatformClasses();
    int AllocatorsCreated() const { return allocatorsCreated_->load(); }

private:
    std::shared_ptr<std::atomic<int>> allocatorsCreated_ = std::make_shared<std::atomic<int>>(0);
};
#endif

// A plain media type for video of the given subtype with a VIDEOINFOHEADER block of that width and height.
MediaType VideoType(const GUID& subtype, LONG width = 4, LONG height = 2);

// The peers of one filter under test, for a fixture to derive from so that they outlive the filter it holds: an
// upstream pin with an allocator to offer, a downstream pin that hands out its own, the graph, and (host build)
// the platform's allocator class.
class FilterPeers {
protected:
    FilterPeers() { downstream_.ownAllocator = &downstreamAllocator_; }

    // What the graph does with the filter stopped: both connections taken down, each from both ends.
    void DisconnectPeers(IPin* input, IPin* output) {
        upstream_.Forget();
        input->Disconnect();
        downstream_.DropPeer();
        downstream_.ForgetAllocator();
        output->Disconnect();
    }
    // The filter stopped, disconnected and out of the graph, as a fixture leaves it.
    void TakeDown(IBaseFilter* filter, IPin* input, IPin* output) {
        filter->Stop();
        DisconnectPeers(input, output);
        filter->JoinFilterGraph(nullptr, nullptr);
    }

    AllocatorDouble upstreamAllocator_;
    AllocatorDouble downstreamAllocator_;
    AllocatorDouble platformAllocator_;
#if !defined(_WIN32)
    ScopedPlatformClasses classes_{{&platformAllocator_}};
#endif
    GraphDouble graph_;
    UpstreamPinDouble upstream_;
    DownstreamPinDouble downstream_;
};
