// The module's hold on GDI+: a startup token owner, and the generic sans-serif family that stands in when a
// stamp's own face cannot be had.
#pragma once

#include "stamps/drawing/gdiplus_api.h"

// Owns one GdiplusStartup token (version 1, no debug callback, background thread and codecs not suppressed) and
// hands it back to GdiplusShutdown. Every GDI+ object must be released before the session ends.
class GdiplusSession {
public:
    GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    ~GdiplusSession();

    bool Started() const { return started_; }

private:
    ULONG_PTR token_ = 0;
    bool started_ = false;
};

// The platform's generic sans-serif family, fetched once and never freed (the library owns it), or null when it
// cannot be had. The handle is kept only while a session of ours is live and forgotten when the last one ends,
// since the library may drop its generic families at shutdown; the next session fetches it anew.
GpFontFamily* GenericSansSerifFamily();
