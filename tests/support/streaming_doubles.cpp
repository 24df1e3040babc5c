/*
 * Stands in for the DirectShow objects around a filter under test, recording calls and returning
 * results a test can preset. UpstreamPinDouble connects to an input pin and settles an allocator
 * with it, AllocatorDouble hands out SampleDoubles once committed, and DownstreamPinDouble takes
 * samples and can hold the delivering thread at a gate. GraphDouble collects events and reconnect
 * requests. The seeking pass-through is a small aggregatable COM object whose counts are shared by
 * the whole process, so they have to be reset between tests. On host, ScopedPlatformClasses makes
 * allocators and pass-throughs creatable by class ID for as long as it lives.
 */
#include "support/streaming_doubles.h"

#include "framework/platform/task_memory.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>

namespace {

// Whether a SetProperties record of size bytes reaches the end of field.
template <typename Field>
bool Covers(DWORD size, std::size_t offset, const Field&) {
    // The record must reach the field's last byte, not just its start: dwSampleFlags, four bytes
    // at offset 8, needs a size of at least 12.
    return size >= offset + sizeof(Field);
}

}  // namespace

// ---- SampleDouble

SampleDouble::SampleDouble(std::size_t size, bool hasSample2, BYTE fill)
    : inner_(size, fill), hasSample2_(hasSample2) {}

// Without hasSample2_ the sample denies IMediaSample2, so a caller has to manage with the methods
// of IMediaSample. The pointer is returned without a reference being added here.
void* SampleDouble::Find(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IMediaSample) return static_cast<IMediaSample*>(this);
    if (iid == IID_IMediaSample2 && hasSample2_) return static_cast<IMediaSample2*>(this);
    return nullptr;
}

void SampleDouble::Describe(REFERENCE_TIME start, REFERENCE_TIME stop, bool sync, bool preroll, bool discontinuity) {
    inner_.SetTime(&start, &stop);
    inner_.SetSyncPoint(sync);
    inner_.SetPreroll(preroll);
    inner_.SetDiscontinuity(discontinuity);
}

HRESULT SampleDouble::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
    // The out parameters are left as they were when no media time is set, so callers must look at
    // the result first.
    if (!mediaTimeValid_) return TestSample::kMediaTimeNotSet;
    *start = mediaStart_;
    *stop = mediaStop_;
    return S_OK;
}

HRESULT SampleDouble::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
    // A single null pointer is enough to clear the media time. The old values stay stored, but
    // GetMediaTime no longer hands them out.
    mediaTimeValid_ = start != nullptr && stop != nullptr;
    if (mediaTimeValid_) {
        mediaStart_ = *start;
        mediaStop_ = *stop;
    }
    return S_OK;
}

// Fills a complete record from the inner sample and copies out only its first size bytes, so a
// caller with a short record gets a valid prefix. A size beyond the full record is refused, as
// there would be nothing to fill the rest with.
HRESULT SampleDouble::GetProperties(DWORD size, BYTE* properties) {
    if (properties == nullptr) return E_POINTER;
    if (size > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES record = {};
    record.cbData = sizeof(record);
    record.dwTypeSpecificFlags = typeSpecificFlags_;
    // These getters answer S_FALSE for no, which is a success code too, so the test has to be for
    // S_OK and not for SUCCEEDED.
    if (inner_.IsSyncPoint() == S_OK) record.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (inner_.IsPreroll() == S_OK) record.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (inner_.IsDiscontinuity() == S_OK) record.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    if (inner_.GetTime(&record.tStart, &record.tStop) == S_OK) {
        record.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    }
    if (inner_.GetMediaType(reportedType_.put()) == S_OK) record.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    // The record only borrows the type: reportedType_ keeps it, so the caller must not free it.
    record.pMediaType = reportedType_.get();
    record.lActual = inner_.GetActualDataLength();
    record.dwStreamId = streamId_;
    inner_.GetPointer(&record.pbBuffer);
    record.cbBuffer = inner_.GetSize();
    std::memcpy(properties, &record, size);
    return S_OK;
}

HRESULT SampleDouble::SetProperties(DWORD size, const BYTE* properties) {
    // Noted before any check, so a test can see which size was tried even when the call is
    // refused.
    lastSetPropertiesSize_ = size;
    if (FAILED(setPropertiesResult_)) return setPropertiesResult_;
    if (properties == nullptr) return E_POINTER;
    AM_SAMPLE2_PROPERTIES record = {};
    // The shortest record accepted ends with dwSampleFlags (12 bytes), because the flags decide
    // how the later fields are read. A longer one than the structure would overrun the local copy.
    if (size > sizeof(record) || !Covers(size, offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags), record.dwSampleFlags)) {
        return E_INVALIDARG;
    }
    // Fields beyond size stay zero in the local copy. Zero could pass for a real value, so each
    // later field is used only if Covers says the caller supplied it.
    std::memcpy(&record, properties, size);
    typeSpecificFlags_ = record.dwTypeSpecificFlags;
    DWORD flags = record.dwSampleFlags;
    inner_.SetSyncPoint((flags & AM_SAMPLE_SPLICEPOINT) != 0);
    inner_.SetPreroll((flags & AM_SAMPLE_PREROLL) != 0);
    inner_.SetDiscontinuity((flags & AM_SAMPLE_DATADISCONTINUITY) != 0);
    if (Covers(size, offsetof(AM_SAMPLE2_PROPERTIES, lActual), record.lActual)) {
        // A length the inner sample refuses ends the call here, with the flags above already
        // applied and the times, stream and type below untouched.
        HRESULT hr = inner_.SetActualDataLength(record.lActual);
        if (FAILED(hr)) return hr;
    }
    // Reaching the end of tStop implies that tStart is there as well, since it comes earlier in
    // the record. A record that ends before that leaves the times alone, while a full one without
    // the valid flag clears them.
    if (Covers(size, offsetof(AM_SAMPLE2_PROPERTIES, tStop), record.tStop)) {
        if ((flags & AM_SAMPLE_TIMEVALID) != 0) {
            inner_.SetTime(&record.tStart, &record.tStop);
        } else {
            inner_.SetTime(nullptr, nullptr);
        }
    }
    if (Covers(size, offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), record.dwStreamId)) streamId_ = record.dwStreamId;
    if (Covers(size, offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), record.pMediaType)) {
        // The type is replaced only when the flag and a pointer are both present; otherwise the
        // sample keeps the type it has.
        if ((flags & AM_SAMPLE_TYPECHANGED) != 0 && record.pMediaType != nullptr) {
            inner_.SetMediaType(record.pMediaType);
        }
    }
    return S_OK;
}

// ---- AllocatorDouble

void* AllocatorDouble::Find(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IMemAllocator ? static_cast<IMemAllocator*>(this) : nullptr;
}

// Gives a borrowed pointer, or null past the end. The lock is needed because GetBuffer may be
// adding to the list on a streaming thread.
SampleDouble* AllocatorDouble::Handed(std::size_t index) {
    std::lock_guard<std::mutex> guard(samplesLock_);
    return index < samples_.size() ? samples_[index].get() : nullptr;
}

std::size_t AllocatorDouble::HandedCount() {
    std::lock_guard<std::mutex> guard(samplesLock_);
    return samples_.size();
}

HRESULT AllocatorDouble::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    ++setPropertiesCalls_;
    // Recorded before the preset failure is returned, so a refused request can still be examined.
    lastRequest_ = *request;
    if (FAILED(setPropertiesResult_)) return setPropertiesResult_;
    ALLOCATOR_PROPERTIES granted = *request;
    // A negative field in grantInstead_ means that the request is granted as asked, while zero is
    // a real override. Asked for 4 buffers of 1000 bytes with cBuffers at 1 and the rest at -1,
    // the allocator grants 1 buffer of 1000 bytes.
    if (grantInstead_.cBuffers >= 0) granted.cBuffers = grantInstead_.cBuffers;
    if (grantInstead_.cbBuffer >= 0) granted.cbBuffer = grantInstead_.cbBuffer;
    if (grantInstead_.cbAlign >= 0) granted.cbAlign = grantInstead_.cbAlign;
    if (grantInstead_.cbPrefix >= 0) granted.cbPrefix = grantInstead_.cbPrefix;
    current_ = granted;
    *actual = granted;
    return S_OK;
}

HRESULT AllocatorDouble::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    if (FAILED(getPropertiesResult_)) return getPropertiesResult_;
    *properties = current_;
    return S_OK;
}

HRESULT AllocatorDouble::Commit() {
    ++commits_;
    // Failed attempts are counted as well, but the state changes only on success.
    if (FAILED(commitResult_)) return commitResult_;
    committed_ = true;
    return S_OK;
}

HRESULT AllocatorDouble::Decommit() {
    ++decommits_;
    // After a failed Decommit the allocator is still committed, and GetBuffer goes on handing out
    // samples.
    if (FAILED(decommitResult_)) return decommitResult_;
    committed_ = false;
    return S_OK;
}

// Makes a new sample for each successful call; it neither waits for a free one nor limits them to
// cBuffers. The sample is sized by the properties last granted.
HRESULT AllocatorDouble::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) {
    ++getBufferCalls_;
    lastFlags_ = flags;
    lastHadTimes_ = start != nullptr && stop != nullptr;
    *sample = nullptr;
    // The preset failure comes first, so a test gets its chosen error whether or not the allocator
    // is committed.
    if (FAILED(getBufferResult_.load())) return getBufferResult_.load();
    if (!committed_) return VFW_E_NOT_COMMITTED;
    // cbBuffer is signed, and a negative value cast to std::size_t would ask for an enormous
    // buffer, so it is raised to 0.
    auto made = std::make_unique<SampleDouble>(static_cast<std::size_t>(std::max<LONG>(current_.cbBuffer, 0)),
                                               samplesHaveSample2_);
    made->FailSetProperties(samplesSetPropertiesResult_.load());
    made->AddRef();  // the caller's; the first stays the allocator's own
    *sample = made.get();
    std::lock_guard<std::mutex> guard(samplesLock_);
    // Moving the owning pointer does not move the sample, so the address already given to the
    // caller stays good.
    samples_.push_back(std::move(made));
    return S_OK;
}

// ---- TypeListEnumerator

IEnumMediaTypes* TypeListEnumerator::Create(const std::vector<MediaType>& types) {
    return new (std::nothrow) TypeListEnumerator(types);
}

HRESULT TypeListEnumerator::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes) {
        *out = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG TypeListEnumerator::Release() {
    // The count is kept in a local because no member may be read once the object has deleted
    // itself.
    LONG count = --references_;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

// Each record comes from task memory and belongs to the caller, who frees it. With three types,
// asking for two gives two and S_OK, and asking for two again gives one and S_FALSE. Running out
// of memory ends the loop early and looks the same as the end of the list.
HRESULT TypeListEnumerator::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    ULONG stored = 0;
    while (stored < count && position_ < types_.size()) {
        auto* record = static_cast<AM_MEDIA_TYPE*>(AllocateTaskMemory(sizeof(AM_MEDIA_TYPE)));
        if (record == nullptr) break;
        CopyTypeRecord(record, &types_[position_]);
        types[stored++] = record;
        ++position_;
    }
    if (fetched != nullptr) *fetched = stored;
    return stored == count ? S_OK : S_FALSE;
}

HRESULT TypeListEnumerator::Skip(ULONG count) {
    position_ = std::min<std::size_t>(types_.size(), position_ + count);
    return position_ < types_.size() ? S_OK : S_FALSE;
}

HRESULT TypeListEnumerator::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT TypeListEnumerator::Clone(IEnumMediaTypes**) { return E_NOTIMPL; }

// ---- UpstreamPinDouble

void* UpstreamPinDouble::Find(REFIID iid) {
    if (iid == IID_IQualityControl) return hasQualityControl ? static_cast<IQualityControl*>(this) : nullptr;
    return FindPin(iid);
}

// The input pin must accept first; then the connection is noted on this side, because
// NegotiateAllocator finds the input through Connected(). An error from the negotiation leaves the
// connection noted.
HRESULT UpstreamPinDouble::ConnectTo(IPin* input, const AM_MEDIA_TYPE* type, IMemAllocator* preferred, bool readOnly,
                                     ALLOCATOR_PROPERTIES sizing) {
    HRESULT hr = input->ReceiveConnection(this, type);
    if (FAILED(hr)) return hr;
    SetConnection(input, *type);
    return NegotiateAllocator(preferred, readOnly, sizing);
}

HRESULT UpstreamPinDouble::NegotiateAllocator(IMemAllocator* preferred, bool readOnly, ALLOCATOR_PROPERTIES sizing) {
    // Dropped first and set again only at the very end, so a failed negotiation never leaves an
    // allocator from an earlier one behind.
    allocator_.reset();
    HRESULT hr = Connected()->QueryInterface(IID_IMemInputPin, transport_.put_void());
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES requirements = {};
    // Neither the result nor the requirements affect what follows: the sizing passed by the test
    // is what goes to the allocator.
    transport_->GetAllocatorRequirements(&requirements);
    ComPtr<IMemAllocator> allocator(preferred);
    // Without a preferred allocator the input pin has to supply its own, and its refusal ends the
    // negotiation.
    if (!allocator) {
        hr = transport_->GetAllocator(allocator.put());
        if (FAILED(hr)) return hr;
    }
    ALLOCATOR_PROPERTIES actual = {};
    hr = allocator->SetProperties(&sizing, &actual);
    if (FAILED(hr)) return hr;
    hr = transport_->NotifyAllocator(allocator.get(), readOnly);
    if (FAILED(hr)) return hr;
    allocator_ = allocator;
    return S_OK;
}

HRESULT UpstreamPinDouble::Notify(IBaseFilter* sender, Quality quality) {
    // Entry i of both lists comes from the same call, so senders and messages can be matched by
    // index.
    qualitySenders.push_back(sender);
    qualityMessages.push_back(quality);
    return qualityResult;
}

// ---- DownstreamPinDouble

void* DownstreamPinDouble::Find(REFIID iid) {
    // Denying IMemInputPin makes this a pin that samples cannot be delivered to through memory,
    // and an upstream pin's query for it fails.
    if (iid == IID_IMemInputPin) return hasMemInputPin_ ? static_cast<IMemInputPin*>(this) : nullptr;
    return FindPin(iid);
}

// Used in a fixed order: close the gate, deliver from another thread, call WaitUntilBlocked, do
// what is to be tested, then open the gate. Delivering on the test's own thread would block it for
// good.
void DownstreamPinDouble::CloseGate() {
    std::lock_guard<std::mutex> guard(gateLock_);
    gateClosed_ = true;
}

void DownstreamPinDouble::WaitUntilBlocked() {
    std::unique_lock<std::mutex> guard(gateLock_);
    // Waits without a time limit, so a Receive has to arrive while the gate is closed.
    gateChanged_.wait(guard, [this] { return blocked_; });
}

void DownstreamPinDouble::OpenGate() {
    std::lock_guard<std::mutex> guard(gateLock_);
    gateClosed_ = false;
    gateChanged_.notify_all();
}

HRESULT DownstreamPinDouble::EndOfStream() {
    ++endOfStreams_;
    return endOfStreamResult;
}

HRESULT DownstreamPinDouble::BeginFlush() {
    ++beginFlushes_;
    return beginFlushResult;
}

HRESULT DownstreamPinDouble::EndFlush() {
    ++endFlushes_;
    return endFlushResult;
}

HRESULT DownstreamPinDouble::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    ++newSegments_;
    segmentStart = start;
    segmentStop = stop;
    segmentRate = rate;
    return S_OK;
}

HRESULT DownstreamPinDouble::GetAllocator(IMemAllocator** allocator) {
    *allocator = nullptr;
    // A preset error wins over everything else. Without ownAllocator the answer is
    // VFW_E_NO_ALLOCATOR, the usual sign that the upstream side must bring one.
    if (FAILED(getAllocatorResult)) return getAllocatorResult;
    if (ownAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
    *allocator = ownAllocator;
    ownAllocator->AddRef();
    return S_OK;
}

HRESULT DownstreamPinDouble::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    ++notifyCalls_;
    // A refusal is counted, but the allocator and read-only flag from an earlier call stay as they
    // were.
    if (FAILED(notifyAllocatorResult)) return notifyAllocatorResult;
    notified_ = ComPtr<IMemAllocator>(allocator);
    notifiedReadOnly_ = readOnly != FALSE;
    return S_OK;
}

HRESULT DownstreamPinDouble::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
    if (!hasRequirements) return E_NOTIMPL;
    *properties = requirements;
    return S_OK;
}

HRESULT DownstreamPinDouble::Receive(IMediaSample* sample) {
    ++received_;
    lastSample_ = sample;
    // Runs before the gate's lock is taken, so the callback may itself close the gate without a
    // deadlock, and this same sample is then held.
    if (onReceive) onReceive(sample);
    std::unique_lock<std::mutex> guard(gateLock_);
    if (gateClosed_) {
        blocked_ = true;
        gateChanged_.notify_all();
        // The condition variable serves both directions, so a wake-up may be meant for
        // WaitUntilBlocked. The predicate sends the thread back to sleep until the gate is really
        // open.
        gateChanged_.wait(guard, [this] { return !gateClosed_; });
        blocked_ = false;
    }
    // Read after the wait, so a test can change the result while the sample is held.
    return receiveResult.load();
}

// ---- GraphDouble

void* GraphDouble::Find(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IFilterGraph || iid == IID_IGraphBuilder) {
        return static_cast<IFilterGraph2*>(this);
    }
    // Can be denied although the object behind it is the same, which leaves a caller with
    // IFilterGraph's plain Reconnect.
    if (iid == IID_IFilterGraph2) return hasGraph2_ ? static_cast<IFilterGraph2*>(this) : nullptr;
    if (iid == IID_IMediaEventSink) return hasEventSink_ ? static_cast<IMediaEventSink*>(this) : nullptr;
    return nullptr;
}

std::vector<GraphDouble::Event> GraphDouble::Events() {
    // The list is copied under the lock, so a test can walk its copy while other threads go on
    // sending events.
    std::lock_guard<std::mutex> guard(eventsLock_);
    return events_;
}

int GraphDouble::CountEvents(LONG code) {
    std::lock_guard<std::mutex> guard(eventsLock_);
    return static_cast<int>(
        std::count_if(events_.begin(), events_.end(), [code](const Event& e) { return e.code == code; }));
}

HRESULT GraphDouble::Reconnect(IPin* pin) {
    ++plainReconnects;
    reconnected.push_back(pin);
    return reconnectResult;
}

HRESULT GraphDouble::ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* type) {
    reconnected.push_back(pin);
    // A null type is stored as an empty one, so that each ReconnectEx call leaves exactly one
    // entry. Reconnect adds none here, only to reconnected.
    reconnectTypes.push_back(type != nullptr ? MediaType(*type) : MediaType());
    return reconnectResult;
}

HRESULT GraphDouble::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
    std::lock_guard<std::mutex> guard(eventsLock_);
    events_.push_back({code, param1, param2});
    return S_OK;
}

// ---- SeekingPassThroughDouble

namespace {

// Shared by all pass-through objects in the process, and atomic because these may be made and
// released on several threads.
std::atomic<int> passThroughsCreated{0};
std::atomic<int> passThroughsAlive{0};
std::atomic<IPin*> lastInitPin{nullptr};
std::atomic<BOOL> lastInitRenderer{FALSE};

// An aggregatable object: the inner unknown keeps the count, every other interface forwards to the outer one.
class PassThroughObject final : public IUnknown {
public:
    // Without an outer object it acts as its own, so the forwarding below works the same way
    // whether it is aggregated or not.
    PassThroughObject(IUnknown* outer, const SeekingPassThroughDouble::Options& options)
        : outer_(outer != nullptr ? outer : this), options_(options), passThru_(*this), stub_(*this) {
        ++passThroughsCreated;
        ++passThroughsAlive;
    }
    ~PassThroughObject() { --passThroughsAlive; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // The rule of COM aggregation: only this query yields the inner object itself, with its
        // own count. The outer object holds on to that pointer to keep the inner one alive.
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (iid == IID_ISeekingPassThru && options_.hasSeekingPassThru) {
            *out = &passThru_;
        } else if (iid == IID_IMediaSeeking || iid == IID_IMediaPosition) {
            *out = &stub_;
        } else {
            return E_NOINTERFACE;
        }
        // The reference goes to the outer object because Release on either inner interface goes
        // there too. Counted on the inner object, it would never be given back under aggregation.
        outer_->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG count = --references_;
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

private:
    class PassThru final : public ISeekingPassThru {
    public:
        explicit PassThru(PassThroughObject& object) : object_(object) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
            return object_.outer_->QueryInterface(iid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return object_.outer_->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return object_.outer_->Release(); }
        // Keeps the arguments in the process-wide variables, where tests can read them even after
        // this object is gone. The pin is stored as a bare pointer without a reference.
        HRESULT STDMETHODCALLTYPE Init(BOOL renderer, IPin* pin) override {
            lastInitRenderer = renderer;
            lastInitPin = pin;
            return object_.options_.initResult;
        }

    private:
        PassThroughObject& object_;
    };
    // Answers for IMediaSeeking and IMediaPosition but has only the three IUnknown methods behind
    // it. A caller may hold, query and release it, but must not call any seeking method.
    class Stub final : public IUnknown {
    public:
        explicit Stub(PassThroughObject& object) : object_(object) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
            return object_.outer_->QueryInterface(iid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return object_.outer_->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return object_.outer_->Release(); }

    private:
        PassThroughObject& object_;
    };

    // A reference here would form a cycle: the outer object holds the inner one, and neither would
    // ever be released.
    IUnknown* outer_;  // does not hold a reference
    SeekingPassThroughDouble::Options options_;
    PassThru passThru_;
    Stub stub_;
    std::atomic<LONG> references_{1};
};

}  // namespace

HRESULT SeekingPassThroughDouble::Create(IUnknown* outer, REFIID iid, void** out, const Options& options) {
    *out = nullptr;
    // An outer object has to ask for IUnknown, since any other interface would forward to it and
    // leave it without a hold on the inner object.
    if (outer != nullptr && iid != IID_IUnknown) return E_NOINTERFACE;
    // The delay comes before the object exists, so Created() does not count it until the time is
    // up.
    if (options.creationDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.creationDelayMs));
    auto* object = new PassThroughObject(outer, options);
    HRESULT hr = object->QueryInterface(iid, out);
    // Gives up the reference the object was born with. Unaggregated, the count goes 1, 2, 1 when
    // the query succeeds, leaving the caller's; when it is refused it goes from 1 to 0 and the
    // object deletes itself.
    object->Release();
    return hr;
}

int SeekingPassThroughDouble::Created() { return passThroughsCreated.load(); }
int SeekingPassThroughDouble::Alive() { return passThroughsAlive.load(); }
IPin* SeekingPassThroughDouble::LastInitPin() { return lastInitPin.load(); }
BOOL SeekingPassThroughDouble::LastInitRenderer() { return lastInitRenderer.load(); }

// The number alive is left out on purpose: objects that still exist will lower it as they go, and
// a reset would take it below zero.
void SeekingPassThroughDouble::ResetCounts() {
    passThroughsCreated = 0;
    lastInitPin = nullptr;
    lastInitRenderer = FALSE;
}

// ---- ScopedPlatformClasses

#if !defined(_WIN32)
ScopedPlatformClasses::ScopedPlatformClasses(std::vector<AllocatorDouble*> allocators,
                                             SeekingPassThroughDouble::Options seeking) {
    // Copied to a local so that the lambda captures the counter and not this object.
    auto counter = allocatorsCreated_;
    host_platform::RegisterClass(
        CLSID_MemoryAllocator, [allocators, counter](IUnknown* outer, REFIID iid, void** out) -> HRESULT {
            if (outer != nullptr) return CLASS_E_NOAGGREGATION;
            if (allocators.empty()) return REGDB_E_CLASSNOTREG;
            // The n-th creation gets the n-th allocator, and the last one serves all further ones:
            // with two allocators, three creations take entries 0, 1 and 1. The list holds plain
            // pointers, so the allocators must outlive the registration.
            std::size_t index =
                std::min<std::size_t>(static_cast<std::size_t>(counter->fetch_add(1)), allocators.size() - 1);
            return allocators[index]->QueryInterface(iid, out);
        });
    host_platform::RegisterClass(CLSID_SeekingPassThru, [seeking](IUnknown* outer, REFIID iid, void** out) {
        return SeekingPassThroughDouble::Create(outer, iid, out, seeking);
    });
    // Starts each scope from zero, so creations in an earlier test are not counted here.
    SeekingPassThroughDouble::ResetCounts();
}

ScopedPlatformClasses::~ScopedPlatformClasses() {
    host_platform::UnregisterClass(CLSID_MemoryAllocator);
    host_platform::UnregisterClass(CLSID_SeekingPassThru);
}
#endif

namespace {

WORD BitsPerPixel(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY) return 16;
    if (subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32) return 32;
    if (subtype == MEDIASUBTYPE_NV12 || subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_IYUV ||
        subtype == MEDIASUBTYPE_YV12) {
        // The planar 4:2:0 layouts hold 8 bits of luma per pixel and two chroma samples for every
        // four pixels, which adds 4 more. Subtypes not named in this function fall through to 24.
        return 12;
    }
    return 24;
}

}  // namespace

MediaType VideoType(const GUID& subtype, LONG width, LONG height) {
    MediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER header = {};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = BitsPerPixel(subtype);
    // Rows are counted without padding: 320 x 240 in NV12 gives 320 x 240 x 12 / 8 = 115200 bytes.
    header.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * header.bmiHeader.biBitCount / 8);
    type.lSampleSize = header.bmiHeader.biSizeImage;
    // A plain record that only points at the header on the stack and never frees it. Assign has to
    // copy the format block, because the returned type outlives that header.
    AM_MEDIA_TYPE carrier = type;
    carrier.cbFormat = sizeof(header);
    carrier.pbFormat = reinterpret_cast<BYTE*>(&header);
    type.Assign(carrier);
    return type;
}
