/*
 * Connects module loading and class lookup to whatever template table is passed in.
 */
#include "server/entry_points.h"

#include "framework/platform/fault_points.h"
#include "server/class_factory.h"
#include "server/module_state.h"

BOOL HandleProcessEntry(const TemplateTable& templates, HINSTANCE instance, DWORD reason) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        // Stored before the init routines run, so that they can already read ModuleHandle.
        SetModuleHandle(instance);
        CallTemplateInitRoutines(templates, true);
    } else if (reason == DLL_PROCESS_DETACH) {
        CallTemplateInitRoutines(templates, false);
    }
    return TRUE;
}

HRESULT GetClassObject(const TemplateTable& templates, REFCLSID classId, REFIID iid, void** out) {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    if (out == nullptr) return E_POINTER;
    const FactoryTemplate* found = FindTemplate(templates, classId);
    if (found == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
    // The factory keeps the pointer to the table's entry, so the templates must outlive it.
    auto* factory = NewObject<ClassFactory>(found);
    if (factory == nullptr) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    *out = static_cast<IClassFactory*>(factory);
    // Raises the count from 0 to 1: this is the caller's reference, and releasing it destroys the
    // factory.
    factory->AddRef();
    return S_OK;
}
