// The five entry points the module exports (tessmark.def): each one forwards to code that tests run directly.
#include "server/entry_points.h"
#include "server/module_state.h"
#include "server/module_templates.h"
#include "server/registration.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    return HandleProcessEntry(ModuleTemplates(), instance, reason);
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* out) {
    return GetClassObject(ModuleTemplates(), classId, iid, out);
}

STDAPI DllCanUnloadNow() { return CanUnloadNow(); }

STDAPI DllRegisterServer() { return RegisterModule(ModuleTemplates(), ModuleHandle(), HKEY_CLASSES_ROOT, true); }

STDAPI DllUnregisterServer() { return RegisterModule(ModuleTemplates(), ModuleHandle(), HKEY_CLASSES_ROOT, false); }
