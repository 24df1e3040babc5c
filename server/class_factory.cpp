/*
 * Makes a template's class available through COM's factory interface. A new factory counts 0
 * references, so its maker must call AddRef before handing it out. CreateInstance runs the
 * template's creation function and trades a temporary reference for the one the lookup gives,
 * while LockServer changes the module-wide count instead of the factory's own.
 */
#include "server/class_factory.h"

#include "server/module_state.h"

HRESULT ClassFactory::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG ClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&referenceCount_)); }

ULONG ClassFactory::Release() {
    // Kept in a local because referenceCount_ no longer exists after the delete.
    LONG count = InterlockedDecrement(&referenceCount_);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (outer != nullptr && iid != IID_IUnknown) return E_NOINTERFACE;
    HRESULT result = S_OK;
    ComObject* object = template_->create(outer, &result);
    if (object == nullptr) return FAILED(result) ? result : E_OUTOFMEMORY;
    // An object that came with a failure has no reference yet, so it is deleted directly.
    if (FAILED(result)) {
        delete object;
        return result;
    }
    // The lookup's reference is the only one left after the release; a failed lookup destroys the object.
    object->InnerAddRef();
    HRESULT lookup = object->InnerQueryInterface(iid, out);
    object->InnerRelease();
    return lookup;
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    ChangeServerLock(lock != FALSE);
    return S_OK;
}
