// Module-wide state of the server: its own handle, and the lock count that IClassFactory::LockServer keeps.
#pragma once

#include "framework/platform/platform.h"

// The module's instance handle, stored at process attach; none before.
HINSTANCE ModuleHandle();
void SetModuleHandle(HINSTANCE module);

// LockServer(true) adds one, LockServer(false) takes one off, without a bound either way.
LONG ServerLockCount();
void ChangeServerLock(bool lock);

// S_OK when no framework object lives and the server lock count is not above 0, else S_FALSE.
HRESULT CanUnloadNow();
