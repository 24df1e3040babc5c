/*
 * Walks the template table from its first entry to find a class or run init routines.
 */
#include "server/factory_template.h"

const FactoryTemplate* FindTemplate(const TemplateTable& table, REFCLSID classId) {
    for (const FactoryTemplate& entry : table) {
        // Identifiers are compared by value, not by address.
        if (*entry.classId == classId) return &entry;
    }
    return nullptr;
}

void CallTemplateInitRoutines(const TemplateTable& table, bool loading) {
    for (const FactoryTemplate& entry : table) {
        if (entry.init != nullptr) entry.init(loading, entry.classId);
    }
}
