// The platform's seeking pass-through (CLSID_SeekingPassThru), aggregated into an output pin and pointed at the
// filter's input pin: it answers IMediaSeeking and IMediaPosition on the output pin's behalf.
#pragma once

#include "framework/platform/streaming.h"

// Creates the object aggregated into outer and initialises it with pin; inner receives its non-delegating
// IUnknown with the one reference of the creation. On failure inner is null and nothing is held.
HRESULT CreateSeekingPassThrough(IUnknown* outer, BOOL renderer, IPin* pin, IUnknown** inner);
