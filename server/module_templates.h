// The classes this module serves: the table behind its class factories and its registration.
#pragma once

#include "server/factory_template.h"

// Makes a new overlay filter; defined with the filter itself.
ComObject* CreateTessmarkFilter(IUnknown* outer, HRESULT* result);

// One template: the overlay filter, listed in the filter mapper through its setup record.
TemplateTable ModuleTemplates();
