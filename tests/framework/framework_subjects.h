// The framework classes made concrete for tests, with every hook answering what the test says and counting
// its calls: a bare filter with stub pins (enumerators, base filter, connection protocol), a plain transform with
// the framework's own input and output pins (transport), and an in-place transform.
#pragma once

#include "framework/filter_base.h"
#include "framework/in_place_transform_filter.h"
#include "framework/input_pin.h"
#include "framework/output_pin.h"
#include "framework/pin_base.h"
#include "framework/transform_filter.h"

#include <atomic>
#include <deque>
#include <memory>
#include <new>
#include <vector>

constexpr CLSID kSubjectClassId = MakeGuid(0x7a4c1f00, 0x1111, 0x4a2b, 0x8c, 0x3d, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55);

// Makes a framework object and hands out its IBaseFilter, as the class factory would.
template <typename Filter, typename... Arguments>
ComPtr<IBaseFilter> MakeFilter(Filter** object, Arguments&&... arguments) {
    auto* made = new Filter(std::forward<Arguments>(arguments)...);
    ComPtr<IBaseFilter> filter;
    made->InnerAddRef();
    made->InnerQueryInterface(IID_IBaseFilter, filter.put_void());
    made->InnerRelease();
    if (object != nullptr) *object = made;
    return filter;
}

// A pin whose every protocol step answers as the test says.
class StubPin final : public PinBase {
public:
    StubPin(FilterBase* filter, SectionLock* lock, const char16_t* name, PIN_DIRECTION direction)
        : PinBase(filter, lock, name, direction) {}

    HRESULT acceptResult = S_OK;
    HRESULT adoptResult = S_OK;
    HRESULT vetResult = S_OK;
    HRESULT concludeResult = S_OK;
    HRESULT dropResult = S_OK;
    HRESULT activateResult = S_OK;
    HRESULT runResult = S_OK;
    GUID onlySubtype = GUID_NULL;  // AcceptsType refuses other subtypes with acceptRefusal
    HRESULT acceptRefusal = S_FALSE;
    std::vector<MediaType> proposals;  // ProposeType's list
    LONG typeVersion = 1;
    int activations = 0;
    int runs = 0;
    REFERENCE_TIME lastRunStart = -1;
    int drops = 0;
    int concludes = 0;
    std::vector<MediaType> accepted;  // types AcceptsType was asked about

    LONG TypeListVersion() override { return typeVersion; }
    HRESULT Activate() override {
        ++activations;
        return activateResult;
    }
    HRESULT Deactivate() override { return S_OK; }
    HRESULT BeginRunning(REFERENCE_TIME start) override {
        ++runs;
        lastRunStart = start;
        return runResult;
    }
    HRESULT AcceptsType(const AM_MEDIA_TYPE* type) override {
        accepted.emplace_back(*type);
        if (onlySubtype != GUID_NULL && type->subtype != onlySubtype) return acceptRefusal;
        return acceptResult;
    }
    HRESULT AdoptType(const AM_MEDIA_TYPE* type) override {
        return FAILED(adoptResult) ? adoptResult : PinBase::AdoptType(type);
    }
    HRESULT VetPeer(IPin* peer) override { return FAILED(vetResult) ? vetResult : PinBase::VetPeer(peer); }
    HRESULT DropConnection() override {
        ++drops;
        return dropResult;
    }
    HRESULT ConcludeConnection(IPin*) override {
        ++concludes;
        return concludeResult;
    }
    HRESULT ProposeType(int index, MediaType* type) override {
        if (index < 0 || index >= static_cast<int>(proposals.size())) return VFW_S_NO_MORE_ITEMS;
        return type->Assign(proposals[static_cast<std::size_t>(index)]);
    }

    HRESULT STDMETHODCALLTYPE QueryId(char16_t**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter*, Quality) override { return S_OK; }
};

// A FilterBase with a list of stub pins and a pin-list version the test moves.
class StubFilter final : public FilterBase {
public:
    explicit StubFilter(int pinCount = 2) : FilterBase(nullptr, &lock_, kSubjectClassId) {
        for (int index = 0; index < pinCount; ++index) {
            pins_.push_back(std::make_unique<StubPin>(this, &lock_, index == 0 ? u"Input" : u"Output",
                                                      index == 0 ? PINDIR_INPUT : PINDIR_OUTPUT));
        }
    }

    LONG version = 1;
    int reportedPinCount = -1;  // what PinCount says when not negative

    StubPin& Pin(int index) { return *pins_[static_cast<std::size_t>(index)]; }
    LONG PinListVersion() override { return version; }
    int PinCount() override { return reportedPinCount >= 0 ? reportedPinCount : static_cast<int>(pins_.size()); }
    PinBase* PinAt(int index) override {
        return index >= 0 && index < static_cast<int>(pins_.size()) ? pins_[static_cast<std::size_t>(index)].get()
                                                                    : nullptr;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        SetState(State_Stopped);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindPin(const char16_t*, IPin**) override { return E_NOTIMPL; }

private:
    SectionLock lock_;
    std::vector<std::unique_ptr<StubPin>> pins_;
};

// What the transform levels' hooks were asked, in order.
struct HookLog {
    std::vector<PIN_DIRECTION> chosen, vetted, broken, made;
    std::atomic<int> beginStreaming{0};
    std::atomic<int> endStreaming{0};
    std::vector<Quality> adjusted;
};

// A TransformFilter with the framework's plain InputPin and OutputPin; ProcessSample sends the sample on.
class PlainTransform final : public TransformFilter {
public:
    PlainTransform() : TransformFilter(nullptr, kSubjectClassId) {}

    HRESULT acceptInputResult = S_OK;
    HRESULT acceptPairResult = S_OK;
    HRESULT beginStreamingResult = S_OK;
    HRESULT endStreamingResult = S_OK;
    HRESULT adjustQualityResult = S_FALSE;
    HRESULT connectionMadeResult = S_OK;
    HRESULT vetConnectionResult = S_OK;
    std::vector<MediaType> outputTypes;  // OfferOutputType's list
    ALLOCATOR_PROPERTIES sizing = {1, 1024, 1, 0};
    std::vector<ALLOCATOR_PROPERTIES> sizingRequests;  // records as SizeOutputBuffers received them
    std::atomic<int> processed{0};
    IMediaSample* answerFalseFor = nullptr;  // ProcessSample answers S_FALSE for this sample
    HookLog log;

    PinBase* PinAt(int index) override {
        if (!inputPin_) inputPin_.reset(new InputPin(this, u"Input"));
        if (!outputPin_) outputPin_.reset(new OutputPin(this, u"Output"));
        if (index == 0) return inputPin_.get();
        if (index == 1) return outputPin_.get();
        return nullptr;
    }
    HRESULT TransformToOutput(IMediaSample*, IMediaSample*) override { return E_NOTIMPL; }
    HRESULT AcceptInputType(const AM_MEDIA_TYPE*) override { return acceptInputResult; }
    HRESULT AcceptTypePair(const AM_MEDIA_TYPE*, const AM_MEDIA_TYPE*) override { return acceptPairResult; }
    HRESULT SizeOutputBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override {
        sizingRequests.push_back(*properties);
        ALLOCATOR_PROPERTIES request = sizing;
        ALLOCATOR_PROPERTIES actual = {};
        return allocator->SetProperties(&request, &actual);
    }
    HRESULT OfferOutputType(int index, MediaType* type) override {
        if (index < 0 || index >= static_cast<int>(outputTypes.size())) return VFW_S_NO_MORE_ITEMS;
        return type->Assign(outputTypes[static_cast<std::size_t>(index)]);
    }
    HRESULT BeginStreaming() override {
        ++log.beginStreaming;
        return beginStreamingResult;
    }
    HRESULT EndStreaming() override {
        ++log.endStreaming;
        return endStreamingResult;
    }
    HRESULT AdjustQuality(Quality quality) override {
        log.adjusted.push_back(quality);
        return adjustQualityResult;
    }
    HRESULT TypeChosen(PIN_DIRECTION direction, const AM_MEDIA_TYPE*) override {
        log.chosen.push_back(direction);
        return S_OK;
    }
    HRESULT VetConnection(PIN_DIRECTION direction, IPin*) override {
        log.vetted.push_back(direction);
        return vetConnectionResult;
    }
    HRESULT ConnectionBroken(PIN_DIRECTION direction) override {
        log.broken.push_back(direction);
        return S_OK;
    }
    HRESULT ConnectionMade(PIN_DIRECTION direction, IPin*) override {
        log.made.push_back(direction);
        return connectionMadeResult;
    }
    HRESULT ProcessSample(IMediaSample* sample) override {
        ++processed;
        if (sample == answerFalseFor) return S_FALSE;
        return Output()->SendSample(sample);
    }
};

// An in-place transform that writes a mark into each sample it sees and answers with the results queued.
class ProbeInPlace final : public InPlaceTransformFilter {
public:
    static constexpr BYTE kMark = 0xEE;

    explicit ProbeInPlace(bool modifiesData = true) : InPlaceTransformFilter(nullptr, kSubjectClassId, modifiesData) {}

    HRESULT acceptInputResult = S_OK;
    GUID onlySubtype = GUID_NULL;            // AcceptInputType refuses other subtypes
    std::deque<HRESULT> transformResults;    // S_OK once they run out
    std::vector<IMediaSample*> transformed;  // samples TransformInPlace saw; no references
    // Read inside TransformInPlace: the type the recorded properties point at, if any.
    std::vector<GUID> announcedSubtypes;

    HRESULT AcceptInputType(const AM_MEDIA_TYPE* type) override {
        if (onlySubtype != GUID_NULL && type->subtype != onlySubtype) return VFW_E_TYPE_NOT_ACCEPTED;
        return acceptInputResult;
    }
    HRESULT TransformInPlace(IMediaSample* sample) override {
        transformed.push_back(sample);
        const AM_MEDIA_TYPE* announced = Input()->SampleProperties().pMediaType;
        if (announced != nullptr) announcedSubtypes.push_back(announced->subtype);
        BYTE* data = nullptr;
        if (sample->GetActualDataLength() > 0 && SUCCEEDED(sample->GetPointer(&data))) data[0] = kMark;
        if (transformResults.empty()) return S_OK;
        HRESULT hr = transformResults.front();
        transformResults.pop_front();
        return hr;
    }
    using InPlaceTransformFilter::CopySample;
};
