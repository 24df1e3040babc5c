/*
 * Builds a pass-through video filter that counts what streams through it, and the three functions
 * by which a test creates it, reads its counts and switches frame marking. The streaming calls
 * raise atomic counters and hand on to the base class. A test reaches the counters only through a
 * private interface, found by QueryInterface on whatever filter interface it holds. ProcessSample
 * and TransformInPlace share the pointer of the arriving sample, which tells a frame changed in
 * its own buffer from one that was copied first.
 */
#include "test_transform_filter.h"

#include "framework/in_place_transform_filter.h"

#include <atomic>
#include <cstring>

namespace {

// {5E1D3A60-4C2B-4F0E-9A47-7D3B2C1E8F01}
constexpr CLSID CLSID_TestTransformFilter =
    MakeGuid(0x5e1d3a60, 0x4c2b, 0x4f0e, 0x9a, 0x47, 0x7d, 0x3b, 0x2c, 0x1e, 0x8f, 0x01);
// {5E1D3A61-4C2B-4F0E-9A47-7D3B2C1E8F01}: private to this file, answered by the filter only.
constexpr IID IID_ITestTransformProbe =
    MakeGuid(0x5e1d3a61, 0x4c2b, 0x4f0e, 0x9a, 0x47, 0x7d, 0x3b, 0x2c, 0x1e, 0x8f, 0x01);

// Carries no null checks of its own: ReadCounts writes through the pointer at once, so
// ReadTestTransformCounts rejects null before calling it.
struct ITestTransformProbe : IUnknown {
    virtual void STDMETHODCALLTYPE ReadCounts(TestTransformCounts* counts) = 0;
    virtual void STDMETHODCALLTYPE SetMarking(bool mark) = 0;
};

// Besides the format's GUIDs, the block must exist and be long enough for the header its
// formattype names. A longer block passes too, since extra data may follow the header.
bool IsUncompressedVideo(const AM_MEDIA_TYPE& type) {
    if (type.majortype != MEDIATYPE_Video) return false;
    if (type.subtype != MEDIASUBTYPE_RGB24 && type.subtype != MEDIASUBTYPE_YUY2) return false;
    if (type.pbFormat == nullptr) return false;
    if (type.formattype == FORMAT_VideoInfo) return type.cbFormat >= sizeof(VIDEOINFOHEADER);
    if (type.formattype == FORMAT_VideoInfo2) return type.cbFormat >= sizeof(VIDEOINFOHEADER2);
    return false;
}

class TestTransformFilter final : public InPlaceTransformFilter, public ForwardingInterface<ITestTransformProbe> {
public:
    TestTransformFilter()
        : InPlaceTransformFilter(nullptr, CLSID_TestTransformFilter, true),
          ForwardingInterface<ITestTransformProbe>(this) {}

    // Only the probe's IID is answered here; the base class decides on every other one,
    // IID_IBaseFilter included.
    HRESULT InnerQueryInterface(REFIID iid, void** out) override {
        if (iid == IID_ITestTransformProbe) return ReturnInterface(static_cast<ITestTransformProbe*>(this), out);
        return InPlaceTransformFilter::InnerQueryInterface(iid, out);
    }

    HRESULT AcceptInputType(const AM_MEDIA_TYPE* type) override {
        return IsUncompressedVideo(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // The base class calls TransformInPlace from within this call, so arrived_ has to be set
    // before it and cleared after it. A pointer left behind could match a later sample at the same
    // address.
    HRESULT ProcessSample(IMediaSample* sample) override {
        arrived_ = sample;
        HRESULT hr = InPlaceTransformFilter::ProcessSample(sample);
        arrived_ = nullptr;
        return hr;
    }

    HRESULT TransformInPlace(IMediaSample* sample) override {
        // fetch_add returns the value before the increment, so the first frame is number 0.
        LONG frame = frames_.fetch_add(1);
        (sample == arrived_ ? sameSample_ : copiedSample_).fetch_add(1);
        BYTE* data = nullptr;
        // A frame shorter than four bytes, or one whose buffer can't be had, goes on unmarked but
        // is still counted and still uses up its number.
        if (marking_.load() && sample->GetActualDataLength() >= 4 && SUCCEEDED(sample->GetPointer(&data))) {
            std::uint32_t number = static_cast<std::uint32_t>(frame);
            // Lowest byte first: frame 258 (0x102) is written as 02 01 00 00.
            for (int byte = 0; byte < 4; ++byte) data[byte] = static_cast<BYTE>(number >> (8 * byte));
        }
        return S_OK;
    }

    // This and the two overrides below count before calling the base class, so a notification is
    // counted even if passing it on fails.
    HRESULT PassEndOfStream() override {
        endOfStreams_.fetch_add(1);
        return InPlaceTransformFilter::PassEndOfStream();
    }
    HRESULT PassBeginFlush() override {
        flushes_.fetch_add(1);
        return InPlaceTransformFilter::PassBeginFlush();
    }
    HRESULT PassNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        newSegments_.fetch_add(1);
        return InPlaceTransformFilter::PassNewSegment(start, stop, rate);
    }

    // While the graph runs, frames can be one ahead of sameSample plus copiedSample, because
    // TransformInPlace raises them one after the other.
    void STDMETHODCALLTYPE ReadCounts(TestTransformCounts* counts) override {
        counts->frames = frames_.load();
        counts->sameSample = sameSample_.load();
        counts->copiedSample = copiedSample_.load();
        counts->endOfStreams = endOfStreams_.load();
        counts->flushes = flushes_.load();
        counts->newSegments = newSegments_.load();
    }
    void STDMETHODCALLTYPE SetMarking(bool mark) override { marking_.store(mark); }

private:
    IMediaSample* arrived_ = nullptr;  // the sample being received, under the streaming lock; no reference
    std::atomic<LONG> frames_{0};
    std::atomic<LONG> sameSample_{0};
    std::atomic<LONG> copiedSample_{0};
    std::atomic<LONG> endOfStreams_{0};
    std::atomic<LONG> flushes_{0};
    std::atomic<LONG> newSegments_{0};
    std::atomic<bool> marking_{false};
};

// The null check here serves both callers. A foreign object's failure code from QueryInterface is
// returned unchanged.
HRESULT FindProbe(IUnknown* filter, ComPtr<ITestTransformProbe>& probe) {
    if (filter == nullptr) return E_POINTER;
    return filter->QueryInterface(IID_ITestTransformProbe, probe.put_void());
}

}  // namespace

HRESULT CreateTestTransformFilter(IUnknown** filter) {
    if (filter == nullptr) return E_POINTER;
    *filter = nullptr;
    auto* object = new (std::nothrow) TestTransformFilter;
    if (object == nullptr) return E_OUTOFMEMORY;
    // This reference keeps the object alive during the query. InnerRelease then drops it, which
    // leaves the caller the reference the query added, or none if the query failed.
    object->InnerAddRef();
    HRESULT hr = object->InnerQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
    object->InnerRelease();
    return hr;
}

// On failure the caller's counts stay untouched.
HRESULT ReadTestTransformCounts(IUnknown* filter, TestTransformCounts* counts) {
    if (counts == nullptr) return E_POINTER;
    ComPtr<ITestTransformProbe> probe;
    HRESULT hr = FindProbe(filter, probe);
    if (FAILED(hr)) return hr;
    probe->ReadCounts(counts);
    return S_OK;
}

HRESULT SetTestTransformMarking(IUnknown* filter, BOOL mark) {
    ComPtr<ITestTransformProbe> probe;
    HRESULT hr = FindProbe(filter, probe);
    if (FAILED(hr)) return hr;
    probe->SetMarking(mark != FALSE);
    return S_OK;
}
