// What the module's exported entry points do, over an explicit template table so that tests can run them with
// a table of their own. The exports themselves only forward here.
#pragma once

#include "server/factory_template.h"

// DllMain: TRUE for every reason. Process attach turns off thread notifications, stores the module handle and
// calls the templates' init routines with true; detach calls them with false.
BOOL HandleProcessEntry(const TemplateTable& templates, HINSTANCE instance, DWORD reason);

// DllGetClassObject: a new ClassFactory, with one reference, for the first template of the class.
// E_NOINTERFACE for an iid other than IUnknown or IClassFactory (tested before the out pointer), E_POINTER,
// CLASS_E_CLASSNOTAVAILABLE for a class no template has, E_OUTOFMEMORY.
HRESULT GetClassObject(const TemplateTable& templates, REFCLSID classId, REFIID iid, void** out);
