// Creates the Tessmark filter for the tool: through COM when the module is registered, otherwise straight from
// the tessmark.ax beside the tool, so that the tool runs without registration.
#pragma once

#include "framework/holders.h"

#include <windows.h>

#include <filesystem>
#include <string>

class FilterLoader {
public:
    FilterLoader() = default;
    FilterLoader(const FilterLoader&) = delete;
    FilterLoader& operator=(const FilterLoader&) = delete;
    // Frees the module it loaded; release every interface of the filter first.
    ~FilterLoader();

    // The filter's IBaseFilter as IUnknown. On failure *error says what was tried.
    HRESULT Create(const std::filesystem::path& moduleBeside, IUnknown** filter, std::string* error);
    // "registered" or the module's path, for messages.
    const std::string& Source() const { return source_; }

private:
    HMODULE module_ = nullptr;
    std::string source_;
};
