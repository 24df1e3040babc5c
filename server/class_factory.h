// The class factory that DllGetClassObject hands out: one new factory per call, making objects of one template.
#pragma once

#include "framework/object_model.h"
#include "server/factory_template.h"

// Counts in ModuleObjectCount while it lives, so an outstanding factory keeps the module loaded.
class ClassFactory final : public CountedObject, public IClassFactory {
public:
    explicit ClassFactory(const FactoryTemplate* factoryTemplate) : template_(factoryTemplate) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Aggregation is allowed, through IUnknown only: with an outer object any other iid is E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    ~ClassFactory() = default;  // only the last Release destroys a factory

    const FactoryTemplate* template_;  // static, not owned
    LONG volatile referenceCount_ = 0;
};
