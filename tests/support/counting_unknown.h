// An IUnknown that only counts its references: a pUnk for a record to hold, or an outer object to aggregate
// under. It answers no interface, not even IUnknown, so that nothing but the count is ever reached through it.
#pragma once

#include "framework/platform/streaming.h"

class CountingUnknown final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    ULONG count = 1;
};
