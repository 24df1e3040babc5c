#include "framework/seeking_pass_through.h"

#include "framework/holders.h"

HRESULT CreateSeekingPassThrough(IUnknown* outer, BOOL renderer, IPin* pin, IUnknown** inner) {
    *inner = nullptr;
    ComPtr<IUnknown> object;
    HRESULT hr = CoCreateInstance(CLSID_SeekingPassThru, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void());
    if (FAILED(hr)) return hr;
    ComPtr<ISeekingPassThru> passThrough;
    hr = object.query(IID_ISeekingPassThru, passThrough);
    if (FAILED(hr)) return hr;
    // Interfaces of the aggregated object count on the outer object: this one holds a reference on it.
    hr = passThrough->Init(renderer, pin);
    passThrough.reset();
    if (FAILED(hr)) return hr;
    *inner = object.detach();
    return S_OK;
}
