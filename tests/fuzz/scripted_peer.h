// Peers of a filter whose every answer is read from a fuzz input: a pin that plays the upstream output pin or the
// downstream input pin, its media type enumerators, its allocator and the allocator's samples. Each answer is
// one the platform's peers may give (any result code, any properties, types of any content), never a lie that
// breaks the peer's own side of a contract: records are written only with S_OK or S_FALSE and counted honestly,
// and a sample's size is its buffer's.
//
// Like the other doubles these live on the caller's stack, are never freed by Release and start with the
// caller's one reference, so References() == 1 at the end shows that the filter gave every reference back. The
// samples and enumerators the peers hand out are kept by their makers until the script ends.
#pragma once

#include "fuzz/fuzz_input.h"
#include "support/streaming_doubles.h"

#include <deque>
#include <memory>
#include <vector>

// The choices, shared by every scripted object.
class Script {
public:
    explicit Script(FuzzInput& input) : input_(input) {}

    FuzzInput& Input() { return input_; }
    // Mostly S_OK, else S_FALSE or one of the failures a peer gives, or any value at all.
    HRESULT Answer();
    // Any media type: video or not, the accepted subtypes and format types or others, format blocks of any
    // length with widths and heights from the edges.
    MediaType Type();
    // A type handed out in task memory, or null without memory.
    AM_MEDIA_TYPE* TaskType();
    ALLOCATOR_PROPERTIES Properties();
    LONG Long();
    REFERENCE_TIME Time();

private:
    FuzzInput& input_;
};

class ScriptedSample final : public CountedDouble<IMediaSample> {
public:
    ScriptedSample(Script& script, std::size_t size);

    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
    LONG STDMETHODCALLTYPE GetSize() override { return static_cast<LONG>(size_); }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return script_.Answer(); }
    LONG STDMETHODCALLTYPE GetActualDataLength() override { return script_.Long(); }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG) override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE*) override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return script_.Answer(); }

private:
    void* Find(REFIID iid) override;

    Script& script_;
    std::size_t size_;
    std::unique_ptr<BYTE[]> buffer_;  // exactly size_ bytes
};

class ScriptedAllocator final : public CountedDouble<IMemAllocator> {
public:
    explicit ScriptedAllocator(Script& script) : script_(script) {}
    // Every sample handed out gave its references back.
    bool SamplesReturned() const;

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Commit() override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE Decommit() override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample*) override { return script_.Answer(); }

    ScriptedSample* MakeSample();

private:
    void* Find(REFIID iid) override;

    Script& script_;
    LONG bufferSize_ = 0;
    std::deque<std::unique_ptr<ScriptedSample>> samples_;
};

// The peer's IEnumMediaTypes: a heap object that frees itself, as the platform's are.
class ScriptedTypeEnumerator final : public IEnumMediaTypes {
public:
    explicit ScriptedTypeEnumerator(Script& script) : script_(script) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE Reset() override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** enumerator) override;

private:
    Script& script_;
    std::atomic<LONG> references_{1};
};

// A peer pin: upstream (an output pin, with quality messages) or downstream (an input pin with IMemInputPin).
// What it answers about its direction is scripted too.
class ScriptedPin final : public CountedDouble<IPin, IMemInputPin, IQualityControl> {
public:
    ScriptedPin(Script& script, PIN_DIRECTION direction, ScriptedAllocator& allocator)
        : script_(script), direction_(direction), allocator_(allocator) {}

    // Lets go of the pin it was connected to, as the graph does when it disconnects both ends.
    void Forget() { connected_.reset(); }

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(char16_t**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return script_.Answer(); }
    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, BOOL) override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return script_.Answer(); }
    // IQualityControl
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter*, Quality) override { return script_.Answer(); }
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl*) override { return script_.Answer(); }

private:
    void* Find(REFIID iid) override;

    Script& script_;
    PIN_DIRECTION direction_;
    ScriptedAllocator& allocator_;
    ComPtr<IPin> connected_;  // holds a reference while connected
    MediaType connectionType_;
};
