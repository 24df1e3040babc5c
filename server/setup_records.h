// What the filter mapper is told about the filter: its name, merit, pins and the media types of the pins.
#pragma once

#include "framework/platform/streaming.h"

// Laid out as the mapper's own records, so that the pin array goes to IFilterMapper2::RegisterFilter as it is.
using MediaTypeSetupRecord = REGPINTYPES;
using PinSetupRecord = REGFILTERPINS;

struct FilterSetupRecord {
    const CLSID* classId;
    const char16_t* name;
    DWORD merit;
    ULONG pinCount;
    const PinSetupRecord* pins;
};

// The name the filter is listed under, in the registry and in the mapper.
inline constexpr char16_t kTessmarkFilterName[] = u"Orvensoft Tessmark";

// Two pins of any media type. MERIT_DO_NOT_USE: graph building never inserts the filter of its own accord, only
// hosts that add it explicitly use it.
extern const FilterSetupRecord kTessmarkFilterSetup;
