// IEnumPins over a filter's pins and IEnumMediaTypes over the types a pin proposes. Both are small stand-alone
// COM objects (not ComObjects: they are not counted as module objects and are never aggregated) that keep the
// filter alive, and both notice a change of what they list by its version number.
#pragma once

#include "framework/platform/streaming.h"
#include "framework/pointer_list.h"

class FilterBase;
class PinBase;

class PinEnumerator final : public IEnumPins {
public:
    // Synchronised with the filter, or a copy of source's position, version and handed-out pins. Count 1, held
    // by the caller; null when it cannot be allocated.
    static PinEnumerator* Create(FilterBase* filter, const PinEnumerator* source);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** enumerator) override;

private:
    template <typename Object, typename... Arguments>
    friend Object* NewObject(Arguments&&... arguments);  // made only through Create
    explicit PinEnumerator(FilterBase* filter);
    virtual ~PinEnumerator();
    void Synchronise();

    LONG position_ = 0;
    LONG pinCount_ = 0;
    FilterBase* filter_;  // holds a reference, through its IBaseFilter
    LONG version_ = 0;
    LONG volatile referenceCount_ = 1;
    PointerList handedOut_;  // the pin objects handed out since construction or Reset
};

class MediaTypeEnumerator final : public IEnumMediaTypes {
public:
    static MediaTypeEnumerator* Create(PinBase* pin, const MediaTypeEnumerator* source);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** enumerator) override;

private:
    template <typename Object, typename... Arguments>
    friend Object* NewObject(Arguments&&... arguments);  // made only through Create
    explicit MediaTypeEnumerator(PinBase* pin);
    virtual ~MediaTypeEnumerator();

    LONG position_ = 0;
    PinBase* pin_;  // holds a reference, through its IPin (which is a reference on the filter)
    LONG version_ = 0;
    LONG volatile referenceCount_ = 1;
};
