// A small in-place transform filter for tests that build real graphs. The header needs only IUnknown, so that a
// translation unit using the toolchain's <dshow.h> can include it.
#pragma once

#include "framework/platform/platform.h"

// What the filter has seen so far. Each count is read on its own; read them after the graph has stopped for
// figures that fit together.
struct TestTransformCounts {
    LONG frames;        // media samples that reached the filter's in-place transform
    LONG sameSample;    // ... of which were the very sample that arrived (one allocator on both connections)
    LONG copiedSample;  // ... of which were a copy in a buffer of the output allocator
    LONG endOfStreams;  // end-of-stream notifications passed downstream
    LONG flushes;       // flushes (BeginFlush) passed downstream
    LONG newSegments;   // new segments passed downstream
};

// Creates the filter: an in-place transform (framework/in_place_transform_filter.h) that accepts MEDIATYPE_Video
// with MEDIASUBTYPE_RGB24 or MEDIASUBTYPE_YUY2 and FORMAT_VideoInfo or FORMAT_VideoInfo2, and counts what
// passes. The caller holds the one reference, on the filter's IBaseFilter, returned as IUnknown. Not registered:
// insert it with IFilterGraph::AddFilter.
HRESULT CreateTestTransformFilter(IUnknown** filter);

// filter: any interface of a filter made by CreateTestTransformFilter. E_NOINTERFACE for any other object.
HRESULT ReadTestTransformCounts(IUnknown* filter, TestTransformCounts* counts);

// With mark set, the filter writes the number of the frame (0, 1, 2, ... as a little-endian 32-bit value) over
// the first four bytes of each frame it sees, so that a downstream grabber can tell modified frames and their
// order. Off at creation.
HRESULT SetTestTransformMarking(IUnknown* filter, BOOL mark);
