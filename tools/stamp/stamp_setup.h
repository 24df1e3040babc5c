// Hands the tool's settings to the filter through its three control interfaces.
#pragma once

#include "tools/stamp/stamp_options.h"

#include <windows.h>
#include <unknwn.h>

#include <string>
#include <vector>

// Asks the filter for the interface of every stamp the options turn on (each request makes that stamp) and
// configures it. A refused setting is a failure with the setting named in *error; a font face the system does not
// have is not (the stamp falls back to "Arial") and is reported in *warnings.
HRESULT ConfigureStamps(IUnknown* filter, const StampOptions& options, std::string* error,
                        std::vector<std::string>* warnings);
