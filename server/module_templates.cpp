/*
 * Builds the module's static template table, whose count follows from the array's size: one row
 * gives 1.
 */
#include "server/module_templates.h"

#include "tessmark.h"

namespace {

const FactoryTemplate kModuleTemplates[] = {
    {kTessmarkFilterName, &CLSID_TessmarkFilter, CreateTessmarkFilter, nullptr, &kTessmarkFilterSetup},
};

}  // namespace

TemplateTable ModuleTemplates() {
    return {kModuleTemplates, static_cast<LONG>(sizeof(kModuleTemplates) / sizeof(kModuleTemplates[0]))};
}
