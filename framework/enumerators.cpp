/*
 * Implements the COM enumerators that walk a filter's pins and a pin's media types. Each keeps a
 * position together with the version of its owner's list that the position belongs to, and holds a
 * reference on the owner for its whole life. When the list has changed, the pin enumerator's Next
 * starts over and leaves out pins it already gave, while the media type enumerator's Next fails
 * with VFW_E_ENUM_OUT_OF_SYNC. Cloning fails the same way in both, until Reset takes up the new
 * version.
 */
#include "framework/enumerators.h"

#include "framework/filter_base.h"
#include "framework/media_type.h"
#include "framework/pin_base.h"
#include "framework/platform/fault_points.h"
#include "framework/platform/task_memory.h"

#include <algorithm>

// ---- PinEnumerator

PinEnumerator* PinEnumerator::Create(FilterBase* filter, const PinEnumerator* source) {
    PinEnumerator* enumerator = NewObject<PinEnumerator>(filter);
    if (enumerator == nullptr) return nullptr;
    if (source == nullptr) {
        enumerator->Synchronise();
        return enumerator;
    }
    // Position, count and version are copied as a set rather than read anew from the filter. If
    // the list changes meanwhile, the clone still carries the old version and notices the mismatch
    // on its next call.
    enumerator->position_ = source->position_;
    enumerator->pinCount_ = source->pinCount_;
    enumerator->version_ = source->version_;
    // A clone with only part of this record could, after starting over, hand out pins that its
    // source had already given.
    if (!enumerator->handedOut_.AppendAll(source->handedOut_)) {
        enumerator->Release();
        return nullptr;
    }
    return enumerator;
}

PinEnumerator::PinEnumerator(FilterBase* filter) : filter_(filter) { filter_->BaseFilter()->AddRef(); }

PinEnumerator::~PinEnumerator() {
    handedOut_.Clear();
    // The reference goes last, because dropping it may destroy the filter.
    filter_->BaseFilter()->Release();
}

// Leaves handedOut_ as it is; Reset, which also has to forget the pins already given, clears it
// separately.
void PinEnumerator::Synchronise() {
    version_ = filter_->PinListVersion();
    pinCount_ = filter_->PinCount();
    position_ = 0;
}

HRESULT PinEnumerator::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IEnumPins || iid == IID_IUnknown) return ReturnInterface(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG PinEnumerator::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&referenceCount_)); }

ULONG PinEnumerator::Release() {
    // The count is kept in a local because the member must not be read after delete this.
    LONG count = InterlockedDecrement(&referenceCount_);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT PinEnumerator::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (pins == nullptr) return E_POINTER;
    if (fetched != nullptr) {
        *fetched = 0;
    } else if (count > 1) {
        // Without fetched the caller could not learn of a partial result. For a single pin the
        // return code says enough.
        return E_INVALIDARG;
    }
    if (filter_->PinListVersion() != version_) {
        // Start over; the handed-out list makes sure no pin is handed out twice.
        version_ = filter_->PinListVersion();
        pinCount_ = filter_->PinCount();
        position_ = 0;
    }
    // Capped at what is left: asking for 5 at position 1 of 3 pins makes wanted 2, and the call
    // ends with S_FALSE. After starting over, some of those left may be skipped as already given,
    // so the loop can also end by reaching pinCount_ with fewer stored.
    LONG wanted = std::min(static_cast<LONG>(count), pinCount_ - position_);
    if (wanted <= 0) return S_FALSE;

    ULONG stored = 0;
    while (position_ != pinCount_) {
        PinBase* pin = filter_->PinAt(position_);
        ++position_;
        if (pin == nullptr) return VFW_E_ENUM_OUT_OF_SYNC;
        if (handedOut_.Contains(pin) == nullptr) {
            pins[stored] = pin->AsPin();
            // This reference belongs to the caller, who must release it.
            pins[stored]->AddRef();
            // A pin that cannot be recorded may come again after a change of the pin list; that is all.
            handedOut_.Append(pin);
            ++stored;
            if (--wanted == 0) break;
        }
    }
    if (fetched != nullptr) *fetched = stored;
    return stored == count ? S_OK : S_FALSE;
}

HRESULT PinEnumerator::Skip(ULONG count) {
    if (filter_->PinListVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    // Comparing with the remainder avoids overflowing position_ with a huge count. A skip that is
    // too long moves nothing: with 2 pins left, Skip(3) returns S_FALSE and both can still be
    // fetched.
    if (count > static_cast<ULONG>(pinCount_ - position_)) return S_FALSE;
    position_ += static_cast<LONG>(count);
    return S_OK;
}

HRESULT PinEnumerator::Reset() {
    Synchronise();
    handedOut_.Clear();
    return S_OK;
}

HRESULT PinEnumerator::Clone(IEnumPins** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = nullptr;
    if (filter_->PinListVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    *enumerator = Create(filter_, this);
    return *enumerator != nullptr ? S_OK : E_OUTOFMEMORY;
}

// ---- MediaTypeEnumerator

MediaTypeEnumerator* MediaTypeEnumerator::Create(PinBase* pin, const MediaTypeEnumerator* source) {
    MediaTypeEnumerator* enumerator = NewObject<MediaTypeEnumerator>(pin);
    if (enumerator == nullptr) return nullptr;
    if (source == nullptr) {
        enumerator->Reset();
    } else {
        enumerator->position_ = source->position_;
        enumerator->version_ = source->version_;
    }
    return enumerator;
}

MediaTypeEnumerator::MediaTypeEnumerator(PinBase* pin) : pin_(pin) { pin_->AsPin()->AddRef(); }

MediaTypeEnumerator::~MediaTypeEnumerator() { pin_->AsPin()->Release(); }

HRESULT MediaTypeEnumerator::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IEnumMediaTypes || iid == IID_IUnknown) return ReturnInterface(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG MediaTypeEnumerator::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&referenceCount_)); }

ULONG MediaTypeEnumerator::Release() {
    LONG count = InterlockedDecrement(&referenceCount_);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT MediaTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (types == nullptr) return E_POINTER;
    if (pin_->TypeListVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    if (fetched != nullptr) {
        *fetched = 0;
    } else if (count > 1) {
        return E_INVALIDARG;
    }
    ULONG stored = 0;
    // No count of types is kept; the end of the list shows only when ProposeType returns something
    // other than S_OK.
    while (stored < count) {
        MediaType scratch;
        HRESULT hr = pin_->ProposeType(position_, &scratch);
        ++position_;
        if (hr != S_OK) break;
        auto* record = static_cast<AM_MEDIA_TYPE*>(AllocateTaskMemory(sizeof(AM_MEDIA_TYPE)));
        types[stored] = record;
        if (record == nullptr) break;
        // The record takes over the format block and the pUnk reference; the scratch gives them up.
        *record = scratch;
        scratch.cbFormat = 0;
        scratch.pbFormat = nullptr;
        scratch.pUnk = nullptr;
        ++stored;
    }
    if (fetched != nullptr) *fetched = stored;
    return stored == count ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Skip(ULONG count) {
    // Returns early because the check below looks at position_ - 1, which would be -1 at the start
    // of the list.
    if (count == 0) return S_OK;
    if (pin_->TypeListVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    position_ += static_cast<LONG>(count);
    MediaType scratch;
    // Proposes the last type skipped to learn whether it exists. From position 0, Skip(2) moves to
    // 2 and tries index 1: with two types that is S_OK, with one S_FALSE.
    return pin_->ProposeType(position_ - 1, &scratch) == S_OK ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Reset() {
    position_ = 0;
    version_ = pin_->TypeListVersion();
    return S_OK;
}

HRESULT MediaTypeEnumerator::Clone(IEnumMediaTypes** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = nullptr;
    if (pin_->TypeListVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    *enumerator = Create(pin_, this);
    return *enumerator != nullptr ? S_OK : E_OUTOFMEMORY;
}
