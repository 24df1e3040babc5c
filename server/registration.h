// Writing and removing the module's registration: the COM class keys of every template, and the filter mapper
// entry of every template that has a setup record.
//
// Registration writes the class keys first and the mapper entries second; unregistration removes the mapper
// entries first and the class keys only when that succeeded. A first registration that fails half-way takes away
// what it wrote, so that the module is registered whole or not at all; an unregistration that fails says so and
// can be run again. Win32 error codes e come back as the HRESULT 0x80070000 | e.
#pragma once

#include "framework/platform/streaming.h"
#include "server/factory_template.h"

// DllRegisterServer (registering true) and DllUnregisterServer, for the module file of `module`, with the class
// keys under `root` (HKEY_CLASSES_ROOT for the module). A module path that does not fit MAX_PATH code units is a
// failure (ERROR_INSUFFICIENT_BUFFER), never registered cut short. COM is initialised on the calling thread for
// the mapper step only, and not at all when writing the class keys fails. Registering, a registry that cannot
// tell whether the class keys are there already is a failure before anything is written.
HRESULT RegisterModule(const TemplateTable& templates, HINSTANCE module, HKEY root, bool registering);

// Registering: the class keys of every template, stopping at the first failure. Unregistering: deletes every
// template's class key tree; a class key that was not there is no failure, one that could not be deleted (or
// whose subkeys could not be read) gives the platform's code, the first such one, after the others are gone.
HRESULT RegisterServers(const TemplateTable& templates, HKEY root, const char16_t* modulePath, bool registering);

// root\CLSID\{class} = display name, and its subkey serverKind with the module path as its default value and
// ThreadingModel = threadingModel. Existing keys are opened and their values overwritten; nothing else under
// them is touched.
HRESULT RegisterServerKeys(HKEY root, REFCLSID classId, const char16_t* displayName, const char16_t* modulePath,
                           const char16_t* threadingModel, const char16_t* serverKind);

// Deletes parent\subKey with every key below it, depth first. E_FAIL for an empty name (which would name the
// parent itself), S_OK otherwise, also when there was nothing to delete. A subkey that cannot be deleted ends
// the walk: it stays, and so does every key above it.
HRESULT DeleteKeyTree(HKEY parent, const char16_t* subKey);

// One filter's mapper entry: always unregistered first, so that a registration starts from a clean entry, then
// registered when registering. S_FALSE without a setup record. The mapper's "file not found" (0x80070002,
// nothing to unregister) counts as S_OK. The older mapper takes the pins and their media types one call each.
HRESULT RegisterWithMapper2(const FilterSetupRecord* setup, IFilterMapper2* mapper, bool registering);
HRESULT RegisterWithMapper(const FilterSetupRecord* setup, IFilterMapper* mapper, bool registering);
