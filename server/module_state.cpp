/*
 * Keeps the module's handle and lock count, and combines that count with the framework's object
 * count to answer whether unloading is possible.
 */
#include "server/module_state.h"

#include "framework/object_model.h"

namespace {

HINSTANCE moduleHandle = nullptr;
LONG volatile serverLockCount = 0;

}  // namespace

HINSTANCE ModuleHandle() { return moduleHandle; }

void SetModuleHandle(HINSTANCE module) { moduleHandle = module; }

LONG ServerLockCount() { return __atomic_load_n(&serverLockCount, __ATOMIC_SEQ_CST); }

void ChangeServerLock(bool lock) {
    if (lock) {
        InterlockedIncrement(&serverLockCount);
    } else {
        InterlockedDecrement(&serverLockCount);
    }
}

// Either count is enough: 0 locks with one live factory gives S_FALSE.
HRESULT CanUnloadNow() { return ServerLockCount() > 0 || ModuleObjectCount() != 0 ? S_FALSE : S_OK; }
