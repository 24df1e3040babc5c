// The checks every fuzz target makes besides the sanitizers': a broken expectation ends the process the way a
// sanitizer does, so that the fuzzer keeps the input and the corpus replay fails on it.
#pragma once

#include "framework/object_model.h"

#include <cstdlib>

#if !defined(_WIN32)
#include "stamps/drawing/host/host_gdiplus.h"
#endif

inline void Require(bool condition) {
    if (!condition) std::abort();
}

// After an input: no framework object is left, and (host build) every drawing object was made and released
// properly. The drawing layer's records are cleared, so that they do not grow from one input to the next.
inline void RequireNothingLeft() {
    Require(ModuleObjectCount() == 0);
#if !defined(_WIN32)
    Require(host_gdiplus::Violations().empty() && host_gdiplus::LiveObjects() == 0);
    host_gdiplus::Reset();
#endif
}
