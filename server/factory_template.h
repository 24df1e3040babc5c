// The classes the module serves: one static, read-only template per class, in a table that the class factory
// and registration both walk from the first entry.
#pragma once

#include "framework/object_model.h"
#include "server/setup_records.h"

// Makes a new object of the class, with no reference counted yet, or gives none. Reports a failure through
// *result, which the caller sets to S_OK beforehand; an object given with a failed result is destroyed again.
using CreationFunction = ComObject* (*)(IUnknown* outer, HRESULT* result);
// Called at process attach (loading true) and detach with the template's class identifier.
using InitRoutine = void (*)(bool loading, const CLSID* classId);

struct FactoryTemplate {
    const char16_t* displayName;
    const CLSID* classId;
    CreationFunction create;
    InitRoutine init;                // or none
    const FilterSetupRecord* setup;  // or none: the class is not listed in the filter mapper
};

// A table of templates: an array and its count. Does not own the templates, which are static.
struct TemplateTable {
    const FactoryTemplate* templates;
    LONG count;

    const FactoryTemplate* begin() const { return templates; }
    const FactoryTemplate* end() const { return templates + count; }
};

// The first template of the class, or none.
const FactoryTemplate* FindTemplate(const TemplateTable& table, REFCLSID classId);

void CallTemplateInitRoutines(const TemplateTable& table, bool loading);
