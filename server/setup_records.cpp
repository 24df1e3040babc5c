/*
 * Constant data for registration: one setup record points at an array of two pins, and both pins
 * share a single media type entry whose GUID_NULL major type and subtype stand for any type.
 */
#include "server/setup_records.h"

#include "tessmark.h"

namespace {

const MediaTypeSetupRecord kAnyMediaType = {&GUID_NULL, &GUID_NULL};

const PinSetupRecord kTessmarkPins[] = {
    {u"Ov Tessmark Input Pin", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, u"", 1, &kAnyMediaType},
    {u"Ov Tessmark Output Pin", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, u"", 1, &kAnyMediaType},
};

}  // namespace

const FilterSetupRecord kTessmarkFilterSetup = {&CLSID_TessmarkFilter, kTessmarkFilterName, MERIT_DO_NOT_USE,
                                                sizeof(kTessmarkPins) / sizeof(kTessmarkPins[0]), kTessmarkPins};
