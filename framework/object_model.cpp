#include "framework/object_model.h"

namespace {

LONG volatile moduleObjectCount = 0;

// The values AddRef and Release report are a hint read after the interlocked change; never below 1 while the
// object lives.
ULONG AtLeastOne(LONG count) { return static_cast<ULONG>(count) > 1 ? static_cast<ULONG>(count) : 1; }

}  // namespace

LONG ModuleObjectCount() { return __atomic_load_n(&moduleObjectCount, __ATOMIC_SEQ_CST); }

CountedObject::CountedObject() { InterlockedIncrement(&moduleObjectCount); }

CountedObject::~CountedObject() { InterlockedDecrement(&moduleObjectCount); }

ComObject::ComObject(IUnknown* outer) : inner_(*this), owner_(outer != nullptr ? outer : &inner_) {}

ComObject::~ComObject() = default;

HRESULT ComObject::InnerQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown) {
        *out = InnerUnknown();
        InnerAddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG ComObject::InnerAddRef() { return AtLeastOne(InterlockedIncrement(&referenceCount_)); }

ULONG ComObject::InnerRelease() {
    LONG count = InterlockedDecrement(&referenceCount_);
    if (count == 0) {
        // A reference taken and dropped again by the destructor must not bring the count back to 0.
        referenceCount_ = 1;
        delete this;
        return 0;
    }
    return AtLeastOne(count);
}

HRESULT ReturnInterface(IUnknown* pointer, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = pointer;
    pointer->AddRef();
    return S_OK;
}

SectionLock::SectionLock() { InitializeCriticalSection(&section_); }

SectionLock::~SectionLock() { DeleteCriticalSection(&section_); }

void SectionLock::Enter() { EnterCriticalSection(&section_); }

void SectionLock::Leave() { LeaveCriticalSection(&section_); }
