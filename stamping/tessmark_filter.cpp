#include "stamping/tessmark_filter.h"

#include "framework/platform/fault_points.h"
#include "tessmark.h"

#include <algorithm>

TessmarkFilter::TessmarkFilter(IUnknown* outer)
    : InPlaceTransformFilter(outer, CLSID_TessmarkFilter, true),
      textControl_(this, this),
      dotControl_(this, this),
      clockControl_(this, this),
      styleControl_(this, this),
      clockSourceControl_(this, this) {}

TessmarkFilter::~TessmarkFilter() {
    dot_.reset();
    text_.reset();
    clock_.reset();
    state_.drawList.clear();
    state_.surfaces.Clear();
    // The members end the GDI+ session, then release the work buffer and the draw list's storage.
}

HRESULT TessmarkFilter::InnerQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    const struct {
        const IID* iid;
        StampKind kind;
        IUnknown* control;
    } controls[] = {
        {&IID_ITextStamp, StampKind::kText, &textControl_},
        {&IID_IDotStamp, StampKind::kDot, &dotControl_},
        {&IID_IClockStamp, StampKind::kClock, &clockControl_},
    };
    for (const auto& control : controls) {
        if (iid != *control.iid) continue;
        {
            SectionGuard guard(&state_.stampLock);
            state_.bypass.store(false);
            EnsureStamp(control.kind);
        }
        // Outside the stamp lock: the reference may reach an aggregating outer object.
        return ReturnInterface(control.control, out);
    }
    // The settings of these two are kept by the filter: asking for them makes no stamp.
    if (iid == IID_IStampStyle) return ReturnInterface(static_cast<IStampStyle*>(&styleControl_), out);
    if (iid == IID_IClockSource) return ReturnInterface(static_cast<IClockSource*>(&clockSourceControl_), out);
    return InPlaceTransformFilter::InnerQueryInterface(iid, out);
}

HRESULT TessmarkFilter::AcceptInputType(const AM_MEDIA_TYPE* type) {
    state_.frameFormat.store(kFrameFormatNone);
    FrameFormat format = kFrameFormatNone;
    const HRESULT hr = ClassifyFrameFormat(type, &format);
    state_.frameFormat.store(format);
    return hr;
}

HRESULT TessmarkFilter::TransformInPlace(IMediaSample* sample) {
    // A sample that announces a media type (a renderer asking for another stride, a source changing size) is laid
    // out as that type says, and so are the samples after it; the input pin has already checked that the filter
    // takes the type.
    const AM_SAMPLE2_PROPERTIES& properties = Input()->SampleProperties();
    const bool announced = (properties.dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0 && properties.pMediaType != nullptr;
    FrameGeometry announcedGeometry;
    if (announced) DescribeFrame(properties.pMediaType, &announcedGeometry);
    FrameGeometry geometry;
    {
        SectionGuard guard(&state_.stampLock);
        if (announced) inputGeometry_ = announcedGeometry;
        geometry = inputGeometry_;
    }
    return StampFrame(state_, sample, geometry);
}

HRESULT TessmarkFilter::TypeChosen(PIN_DIRECTION direction, const AM_MEDIA_TYPE* type) {
    if (direction == PINDIR_INPUT) {
        FrameGeometry geometry;
        DescribeFrame(type, &geometry);
        SectionGuard guard(&state_.stampLock);
        inputGeometry_ = geometry;
    }
    return InPlaceTransformFilter::TypeChosen(direction, type);
}

HRESULT TessmarkFilter::ConnectionBroken(PIN_DIRECTION direction) {
    if (direction == PINDIR_INPUT) {
        SectionGuard guard(&state_.stampLock);
        inputGeometry_ = FrameGeometry{};
    }
    return InPlaceTransformFilter::ConnectionBroken(direction);
}

HRESULT TessmarkFilter::EndStreaming() {
    SectionGuard guard(&state_.stampLock);
    for (Stamp* stamp : state_.drawList) stamp->ReleaseCachedDrawing();
    return InPlaceTransformFilter::EndStreaming();
}

HRESULT TessmarkFilter::PassNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    state_.segment.fetch_add(1);
    return InPlaceTransformFilter::PassNewSegment(start, stop, rate);
}

void TessmarkFilter::EnsureStamp(StampKind kind) {
    SectionGuard guard(&state_.stampLock);
    switch (kind) {
        case StampKind::kText:
            if (TextStamp* made = Replace(text_)) made->SetStyle(kept_.textStyle);
            break;
        case StampKind::kDot:
            Replace(dot_);
            break;
        case StampKind::kClock:
            if (ClockStamp* made = Replace(clock_)) {
                made->SetStyle(kept_.clockStyle);
                made->SetSource(kept_.clockSource);
            }
            break;
    }
}

template <typename StampType>
StampType* TessmarkFilter::Replace(std::unique_ptr<StampType>& stamp) {
    std::vector<Stamp*>& drawList = state_.drawList;
    if (stamp) {
        drawList.erase(std::remove(drawList.begin(), drawList.end(), stamp.get()), drawList.end());
        stamp.reset();
    }
    std::unique_ptr<StampType> fresh(NewObject<StampType>());
    if (!fresh) return nullptr;
    try {
        drawList.push_back(fresh.get());
    } catch (const std::bad_alloc&) {
        return nullptr;  // no room in the list: the new stamp goes again and the kind has none
    }
    stamp = std::move(fresh);
    return stamp.get();
}

ComObject* CreateTessmarkFilter(IUnknown* outer, HRESULT* result) {
    if (result == nullptr) return nullptr;
    auto* filter = NewObject<TessmarkFilter>(outer);
    if (filter == nullptr) *result = E_OUTOFMEMORY;
    return filter;
}
