// Failure points: the places where the platform, or the system's own allocation, can refuse a request. Every
// such place asks FaultPointFails before it goes ahead, so that tests can make any one of them fail on purpose:
// either the n-th point reached, whatever its kind (a walk that first counts the points a whole scenario
// reaches, then runs it again failing each one in turn), or a countdown of one kind.
//
// Both builds count task memory and the system's own object allocations; the host build's replacement services
// (framework/platform/host, stamps/drawing/host) add the rest.
#pragma once

#include <new>
#include <optional>
#include <utility>

enum class FaultPoint {
    kTaskMemory,      // AllocateTaskMemory
    kObject,          // NewObject: the framework's, the server's and the filter's heap objects
    kVirtualMemory,   // VirtualAlloc (host)
    kComCreation,     // CoCreateInstance (host)
    kDrawingStartup,  // GdiplusStartup (host)
    kBitmap,          // GDI+ creations (host), one kind each
    kGraphics,
    kBrush,
    kFontFamily,
    kGenericFontFamily,
    kFont,
    kStringFormat,
    kPath,
    kPen,
    kRegistryRead,   // opening, enumerating and querying keys (host)
    kRegistryWrite,  // creating keys, setting values, deleting keys (host)
};
constexpr int kFaultPointKinds = static_cast<int>(FaultPoint::kRegistryWrite) + 1;

// Counts one point of `kind` reached; true when it is to fail.
bool FaultPointFails(FaultPoint kind);

// A heap object made with the nothrow form of new, at a failure point: null when the point fails or memory is
// out.
template <typename Object, typename... Arguments>
Object* NewObject(Arguments&&... arguments) {
    if (FaultPointFails(FaultPoint::kObject)) return nullptr;
    return new (std::nothrow) Object(std::forward<Arguments>(arguments)...);
}

namespace fault_points {

// The n-th point reached from now on, of any kind, fails, and no other (0: none). Starts a new count.
void FailNth(long n);
// Points reached since the last FailNth or Reset, of every kind or of one.
long Reached();
long Reached(FaultPoint kind);
// The kind of the point that FailNth made fail, once it has been reached.
std::optional<FaultPoint> FailedKind();
// A name for reports: "task memory", "object", ...
const char* Name(FaultPoint kind);
// After `skipped` more points of `kind` pass, the next `count` fail (a negative count: every one until Reset).
void FailNext(FaultPoint kind, int count, int skipped = 0);
// No failures planned, counts at zero.
void Reset();

}  // namespace fault_points
